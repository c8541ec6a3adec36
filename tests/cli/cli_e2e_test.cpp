// SPDX-License-Identifier: GPL-3.0-or-later
// loupex-cli as a script runs it: a process of its own, standard input no terminal, against the
// virtual microscope served by this process on a pty at a COM number. Its JSON lines are parsed,
// the files it writes read back, and the device asked what reached it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "com_devices.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_saving.h"
#include "pty.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// Default COM number for the test microscope. PortPath turns it into a pty path such as
// <folder>/COM3, and the CLI finds that path through the LOUPEX_COM_PATTERN set in Start.
constexpr std::uint8_t MicroscopePort = 3;
// Far beyond what any command here needs; a hang fails the test instead of blocking it.
constexpr int ProcessDeadlineMs = 90000;

// Outcome of one loupex-cli run. ExitCode stays -1 until Finish fills it in. Events holds only
// those stdout lines that parse as JSON objects, in order; ExpectJsonLines compares its size with
// the line count to catch any other line.
struct CLI_RUN {
    int ExitCode = -1;
    QString Out;
    QString Err;
    std::vector<QJsonObject> Events;

    // Keeps the events whose "event" field equals name, in output order. An event without that
    // field reads as an empty string and so never matches a non-empty name.
    std::vector<QJsonObject> EventsNamed(const char* name) const
    {
        // Filled and returned by value; Events itself is never changed.
        std::vector<QJsonObject> named;
        for (const QJsonObject& event : Events)
            if (event.value(QStringLiteral("event")).toString() == QLatin1String(name))
                named.push_back(event);
        return named;
    }
};

// Pictures in flat colours, small enough that a download at the real line's pace takes a
// fraction of a second each; the zoom codes differ, so each file's calibration differs.
std::vector<STORED_PICTURE> FlatPictures(int count)
{
    // Cycled with i % 5, so pictures 1 to 5 each get a different zoom code and picture 6 reuses
    // picture 1's.
    static const std::uint8_t ZoomCodes[] = { 0x00, 0x0C, 0x24, 0x2F, 0x08 };
    std::vector<STORED_PICTURE> pictures;
    for (int i = 0; i < count; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        // Hue steps by 67 degrees, so each colour differs from the last: i = 0, 1, 2, 3 give hues
        // 0, 67, 134, 201, and i = 5 gives 335.
        picture.fill(QColor::fromHsv((i * 67) % 360, 200, 200));
        // Picture numbers start at 1, not 0, so picture i is named after number i + 1
        // (00000001.jpg for i = 0).
        pictures.push_back({ MakePictureTag(std::uint32_t(i + 1), ZoomCodes[i % 5]),
            BitmapToJpegStream(picture, 80) });
    }
    return pictures;
}

// A file that cannot be opened, such as a missing one, reads as an empty array. It then compares
// unequal to any non-empty expected content.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray AsBytes(const std::vector<std::uint8_t>& bytes)
{
    // Copies the vector's bytes into a QByteArray so they compare directly with FileBytes.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// What the window's Save All writes for this picture: the device's bytes with its facts.
QByteArray WindowSaved(const STORED_PICTURE& picture)
{
    // The device's own JPEG stream and tag, saved as the Original rendition in JPEG at
    // DefaultJpegQuality. A CLI file must match these bytes exactly, not merely decode to the same
    // picture.
    return AsBytes(SavedPictureBytes({ picture.Jpeg, picture.Tag, QString(), std::nullopt },
        TPictureFormat::Jpeg, TSavedRendition::Original, DefaultJpegQuality));
}

// Each test gets a new temporary folder holding the virtual COM ptys beside an "out" folder that
// the CLI runs in. TComDevices serves the devices from inside this test process.
class CliEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so no test runs without a folder.
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("out")));
    }
    // Drops every device after each test, so no pty from one test is left for the next.
    void TearDown() override { devices_.Clear(); }

    QString PortPath(std::uint8_t port) const
    {
        return folder_.filePath(QStringLiteral("COM%1").arg(port));
    }
    QString Out() const { return folder_.filePath(QStringLiteral("out")); }
    QString OutFile(const QString& name) const { return QDir(Out()).filePath(name); }

    // The returned model is owned by devices_ and stays valid until devices_.Clear(). Tests keep
    // the reference to ask afterwards what the device received.
    TMicroscopeModel& StartMicroscope(std::vector<STORED_PICTURE> pictures,
        TComDevices::TPace pace = TComDevices::TPace::Fast, std::uint8_t port = MicroscopePort)
    {
        MICROSCOPE_SETTINGS settings;
        settings.PingEvery = SimClock::duration::zero();
        settings.FrameRate = 25;
        TMicroscopeModel& model
            = devices_.AddMicroscope(PortPath(port).toStdString(), std::move(settings), pace);
        // The pictures are moved into the model, so tests keep their own copy to compare against.
        model.SetPictures(std::move(pictures));
        return model;
    }
    TPty& AddSilentDevice(std::uint8_t port)
    {
        return devices_.AddSilentDevice(PortPath(port).toStdString());
    }

    // Starts loupex-cli in the out folder with the COM ports of this test; standard input is
    // /dev/null unless stdinPath names another file.
    void Start(QProcess& process, const QStringList& arguments, const QString& stdinPath = {})
    {
        // Starts from this process's environment and changes only what the CLI's behaviour here
        // depends on.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // %u is where the CLI puts a COM number, so port numbers resolve to ptys in this test's
        // folder and never to real serial ports.
        environment.insert(QStringLiteral("LOUPEX_COM_PATTERN"), folder_.filePath(QStringLiteral("COM%u")));
        // LC_ALL overrides LANG, so it is removed for LANG=C to take effect. Tests match English
        // text such as "disconnected" and "[y/N]".
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        environment.remove(QStringLiteral("LC_ALL"));
        process.setProcessEnvironment(environment);
        // Without --dir, pictures land in the working directory, which is why OutFile finds them.
        process.setWorkingDirectory(Out());
        // The null device is no terminal, which the delete test counts on for its refusal without
        // --yes.
        process.setStandardInputFile(stdinPath.isEmpty() ? QProcess::nullDevice() : stdinPath);
        process.start(QStringLiteral(LOUPEX_CLI_PATH), arguments);
        // This ASSERT returns only from Start; the calling test carries on and Finish then reports
        // the failure.
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    }

    // Waits for the process, then collects its exit code, both output streams and the JSON events.
    static CLI_RUN Finish(QProcess& process)
    {
        CLI_RUN run;
        // A hang is reported once the deadline passes; the kill below then makes sure no child
        // outlives the test.
        EXPECT_TRUE(process.waitForFinished(ProcessDeadlineMs)) << "loupex-cli did not end";
        if (process.state() != QProcess::NotRunning) {
            // A killed process also fails the NormalExit check below.
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "loupex-cli crashed";
        run.ExitCode = process.exitCode();
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        run.Err = QString::fromUtf8(process.readAllStandardError());
        // Empty lines are skipped. Lines that are not JSON objects are dropped without comment
        // here and are caught by ExpectJsonLines.
        for (const QString& line : run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            if (document.isObject())
                run.Events.push_back(document.object());
        }
        return run;
    }

    // Start then Finish, for commands that need nothing done while they run.
    CLI_RUN Run(const QStringList& arguments, const QString& stdinPath = {})
    {
        QProcess process;
        Start(process, arguments, stdinPath);
        return Finish(process);
    }

    // Every line of --json output is a JSON object, and the last says the exit code.
    static void ExpectJsonLines(const CLI_RUN& run)
    {
        // Split the same way as in Finish, so the two counts differ only when some line failed to
        // parse as an object.
        const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(qsizetype(run.Events.size()), lines.size()) << run.Out.toStdString();
        ASSERT_FALSE(run.Events.empty());
        // The final line must be the "exit" event, and its exit_code must agree with the process's
        // real exit status.
        EXPECT_EQ(run.Events.back().value(QStringLiteral("event")).toString(), QStringLiteral("exit"));
        EXPECT_EQ(run.Events.back().value(QStringLiteral("exit_code")).toInt(), run.ExitCode);
    }

    // Picture numbers in the order the device received MSG_GET_PICTURE. Each is read from the
    // payload's first four bytes, little-endian, through PictureNumber. Tests use the order to
    // check which pictures were asked for and in what sequence.
    static std::vector<std::uint32_t> PicturesRequested(const TMicroscopeModel& model)
    {
        std::vector<std::uint32_t> numbers;
        // Received() covers everything since the model started, so repeated runs against one model
        // add up.
        for (const HOST_MESSAGE& message : model.Received())
            if (message.Code == MSG_GET_PICTURE)
                numbers.push_back(PictureNumber(ReadU32LE(message.Payload)));
        return numbers;
    }

    QTemporaryDir folder_;
    TComDevices devices_;
};

TEST_F(CliEndToEndTest, ListGivesEveryStoredPictureAsJsonLines)
{
    // Five pictures, numbered 1 to 5.
    const std::vector<STORED_PICTURE> pictures = FlatPictures(5);
    StartMicroscope(pictures);
    const CLI_RUN run = Run({ QStringLiteral("list"), QStringLiteral("--json") });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectJsonLines(run);
    const std::vector<QJsonObject> listed = run.EventsNamed("picture");
    // One "picture" event per stored picture, in storage order, so index i is picture number i +
    // 1.
    ASSERT_EQ(listed.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QJsonObject& picture = listed[i];
        EXPECT_EQ(picture.value(QStringLiteral("number")).toInteger(), qint64(i + 1));
        EXPECT_EQ(picture.value(QStringLiteral("name")).toString(), PictureFileName(pictures[i].Tag));
        EXPECT_EQ(picture.value(QStringLiteral("size")).toInteger(), qint64(pictures[i].Jpeg.size()));
        EXPECT_EQ(picture.value(QStringLiteral("zoom_code")).toInt(), ZoomCode(pictures[i].Tag));
    }
    // Zoom code 0x00 is 7X at the lowest zoom, a fact of the zoom table the window shows too.
    EXPECT_TRUE(listed[0].value(QStringLiteral("magnification")).isDouble());
    // A single summary event after the rows, whose count equals the number of rows.
    ASSERT_EQ(run.EventsNamed("pictures").size(), 1u);
    EXPECT_EQ(run.EventsNamed("pictures")[0].value(QStringLiteral("count")).toInt(), 5);
}

// With no picture numbers, download saves every picture in the working directory, under the same
// names and with the same bytes as the window's Save All.
TEST_F(CliEndToEndTest, DownloadWritesWhatTheWindowWritesUnderItsNames)
{
    const std::vector<STORED_PICTURE> pictures = FlatPictures(4);
    StartMicroscope(pictures);
    const CLI_RUN run = Run({ QStringLiteral("download"), QStringLiteral("--json") });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectJsonLines(run);
    // One "saved" event per picture.
    EXPECT_EQ(run.EventsNamed("saved").size(), pictures.size());
    for (const STORED_PICTURE& picture : pictures) {
        const QString path = OutFile(PictureFileName(picture.Tag));
        EXPECT_EQ(FileBytes(path), WindowSaved(picture)) << path.toStdString();
    }
    // Standard error is a pipe here: no progress bar drawn into it.
    EXPECT_FALSE(run.Err.contains(QLatin1Char('\r')));
}

// Numbers given as "3 1" are asked of the device as 1 then 3, and only those two files appear.
TEST_F(CliEndToEndTest, DownloadOneOrSomeInTheFormatAsked)
{
    const std::vector<STORED_PICTURE> pictures = FlatPictures(4);
    TMicroscopeModel& model = StartMicroscope(pictures);
    const CLI_RUN run = Run({ QStringLiteral("download"), QStringLiteral("3"), QStringLiteral("1"),
        QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("--dir"), Out() });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Only pictures 1 and 3 were requested, in ascending order whatever order the arguments came
    // in.
    EXPECT_EQ(PicturesRequested(model), (std::vector<std::uint32_t> { 1, 3 }));
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files),
        (QStringList { QStringLiteral("00000001.png"), QStringLiteral("00000003.png") }));
    const QImage saved(OutFile(QStringLiteral("00000003.png")));
    // PNG keeps the device picture's own 320x240 size.
    EXPECT_EQ(saved.size(), QSize(320, 240));
}

// --new treats an existing file under a picture's name as already downloaded. It neither asks the
// device for that picture nor touches the file.
TEST_F(CliEndToEndTest, NewSkipsWhatIsThereAndAsksOnlyForTheRest)
{
    const std::vector<STORED_PICTURE> pictures = FlatPictures(4);
    TMicroscopeModel& model = StartMicroscope(pictures);
    // Not a picture at all, so a rewrite would show at once in the byte comparison.
    QFile mine(OutFile(QStringLiteral("00000002.jpg")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();

    const CLI_RUN run = Run({ QStringLiteral("download"), QStringLiteral("--new"), QStringLiteral("--json") });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectJsonLines(run);
    EXPECT_EQ(FileBytes(OutFile(QStringLiteral("00000002.jpg"))), QByteArray("the user's own file"));
    // Picture 2 never reached the device's request list.
    EXPECT_EQ(PicturesRequested(model), (std::vector<std::uint32_t> { 1, 3, 4 }));
    const std::vector<QJsonObject> skipped = run.EventsNamed("skipped");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].value(QStringLiteral("number")).toInt(), 2);
    EXPECT_EQ(run.EventsNamed("saved").size(), 3u);

    // Once everything is there, --new asks the device for nothing.
    const CLI_RUN again = Run({ QStringLiteral("download"), QStringLiteral("--new") });
    EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
    EXPECT_EQ(PicturesRequested(model).size(), 3u);
}

// An existing file is kept and the run exits with 4, whether the picture was named or all were
// asked for. Only --force replaces it with the window's bytes.
TEST_F(CliEndToEndTest, AFileThatExistsIsReplacedOnlyWithForce)
{
    const std::vector<STORED_PICTURE> pictures = FlatPictures(2);
    StartMicroscope(pictures);
    const QString path = OutFile(QStringLiteral("00000002.jpg"));
    // One run: its arguments, the exit code it must give, and whether file 2 ends up replaced.
    struct CASE {
        QStringList Arguments;
        int ExitCode;
        bool Replaced;
    };
    const CASE cases[] = {
        { { QStringLiteral("download"), QStringLiteral("2") }, 4, false },
        { { QStringLiteral("download") }, 4, false },
        { { QStringLiteral("download"), QStringLiteral("2"), QStringLiteral("--force") }, 0, true },
    };
    // Each case rewrites file 2 with "kept" first, so no case depends on what an earlier case
    // left.
    for (const CASE& test : cases) {
        QFile mine(path);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mine.write("kept");
        mine.close();
        const CLI_RUN run = Run(test.Arguments);
        SCOPED_TRACE(test.Arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Err.toStdString();
        // Only file 2 is checked; in the case without a number, picture 1 may be saved as well.
        EXPECT_EQ(FileBytes(path), test.Replaced ? WindowSaved(pictures[1]) : QByteArray("kept"));
    }
}

// The device hangs up mid-download. Exit code 3 with a message about the disconnection, and each
// file on disk is whole.
TEST_F(CliEndToEndTest, DeviceVanishingMidDownloadKeepsWhatCameIntact)
{
    const std::vector<STORED_PICTURE> pictures = FlatPictures(5);
    // At the real line's pace, so the pull lands while pictures are still on their way.
    TMicroscopeModel& model = StartMicroscope(pictures, TComDevices::TPace::RealLine);
    QProcess process;
    Start(process, { QStringLiteral("download"), QStringLiteral("--json") });
    // The third request means pictures 1 and 2 have already been answered.
    ASSERT_TRUE(WaitUntil([&] { return PicturesRequested(model).size() >= 3; }, 60s));
    // Cuts the line while the CLI is still downloading.
    model.HangUpNow();
    const CLI_RUN run = Finish(process);

    EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
    ExpectJsonLines(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("disconnected"))) << run.Err.toStdString();
    // Pictures 1 and 2 had come before the third was asked for; 4 and 5 never did.
    const std::vector<QJsonObject> saved = run.EventsNamed("saved");
    EXPECT_GE(saved.size(), 2u);
    EXPECT_LT(saved.size(), pictures.size());
    // Checks every file on disk, so a half-written file would fail the byte comparison.
    for (const STORED_PICTURE& picture : pictures) {
        const QString path = OutFile(PictureFileName(picture.Tag));
        if (QFileInfo::exists(path)) {
            EXPECT_EQ(FileBytes(path), WindowSaved(picture)) << path.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(OutFile(QStringLiteral("00000001.jpg"))));
    // Picture 5 was never asked for before the hang-up, so it has no file.
    EXPECT_FALSE(QFileInfo::exists(OutFile(QStringLiteral("00000005.jpg"))));
}

// Ctrl-C during a download keeps what came: the picture under way is finished and every picture
// here is saved whole, then the program ends as interrupted. A second Ctrl-C ends it at once.
TEST_F(CliEndToEndTest, CtrlCMidDownloadSavesWhatCameUnlessPressedTwice)
{
    // Two rounds: one SIGINT, then two SIGINTs. Each round empties out and starts a new microscope
    // on the same port.
    for (const int presses : { 1, 2 }) {
        SCOPED_TRACE(presses);
        const std::vector<STORED_PICTURE> pictures = FlatPictures(5);
        QDir(Out()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Out()));
        // Slow enough that the signal arrives while pictures are still coming.
        TMicroscopeModel& model = StartMicroscope(pictures, TComDevices::TPace::RealLine);
        QProcess process;
        Start(process, { QStringLiteral("download"), QStringLiteral("--json") });
        ASSERT_TRUE(WaitUntil([&] { return PicturesRequested(model).size() >= 3; }, 60s));
        // Sent straight to the CLI's pid, as a terminal's Ctrl-C would send it.
        ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
        if (presses == 2) {
            // Once the first has been taken as a wish to end gently.
            process.setReadChannel(QProcess::StandardError);
            ASSERT_TRUE(WaitUntil([&] {
                // Waits up to 50 ms for more output each time round, so the loop does not spin.
                process.waitForReadyRead(50);
                return process.peek(1 << 16).contains("stopping after the picture under way");
            }, 60s));
            ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
        }
        const CLI_RUN run = Finish(process);

        // Both rounds end as interrupted with 130.
        EXPECT_EQ(run.ExitCode, 130) << run.Err.toStdString();
        ExpectJsonLines(run);
        // Pictures never requested must not be reported as missing.
        EXPECT_TRUE(run.EventsNamed("missing").empty()) << "not asked for is not missing";
        const std::vector<QJsonObject> saved = run.EventsNamed("saved");
        if (presses == 1) {
            // Pictures 1 and 2 had come before the third was asked for; the fifth never was.
            EXPECT_GE(saved.size(), 2u);
            EXPECT_LT(saved.size(), pictures.size());
        } else {
            EXPECT_TRUE(saved.empty());
        }
        int files = 0;
        for (const STORED_PICTURE& picture : pictures) {
            const QString path = OutFile(PictureFileName(picture.Tag));
            if (QFileInfo::exists(path)) {
                ++files;
                EXPECT_EQ(FileBytes(path), WindowSaved(picture)) << path.toStdString();
            }
        }
        // Each "saved" event has a whole file and each file has one: no partly written picture is
        // left.
        EXPECT_EQ(files, int(saved.size()));
        // The port was let go of properly: the device heard the goodbye.
        EXPECT_TRUE(WaitUntil([&] { return model.CountReceived(MSG_DISCONNECT) >= 1; }));
        // Frees the port so the next round can put a new microscope there.
        devices_.Clear();
    }
}

// delete needs a yes. Without a terminal it gives up with 5 before even connecting. On a terminal
// it asks [y/N], and only "y" deletes.
TEST_F(CliEndToEndTest, DeleteAsksAndRefusesToGuessWithoutATerminal)
{
    TMicroscopeModel& model = StartMicroscope(FlatPictures(3));
    // No terminal to ask on and no --yes: nothing is said to the device at all.
    const CLI_RUN refused = Run({ QStringLiteral("delete"), QStringLiteral("2") });
    EXPECT_EQ(refused.ExitCode, 5);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("--yes"))) << refused.Err.toStdString();
    // No MSG_CONNECT means the refusal happened before the port was opened.
    EXPECT_EQ(model.CountReceived(MSG_CONNECT), 0u);
    EXPECT_EQ(model.Pictures().size(), 3u);

    // On a terminal the question is asked; "n" keeps the picture, "y" deletes it.
    struct CASE {
        const char* Reply;
        int ExitCode;
        std::size_t PicturesLeft;
    };
    // The cases run in order: "n" keeps all three, then "y" leaves two. PicturesLeft is
    // cumulative.
    for (const CASE& test : { CASE { "n\n", 5, 3 }, CASE { "y\n", 0, 2 } }) {
        SCOPED_TRACE(test.Reply);
        std::string error;
        // A new pty each round. The reply is written to its master before the CLI starts, so it is
        // already waiting when the question is asked.
        const std::unique_ptr<TPty> terminal = TPty::Open(&error);
        ASSERT_NE(terminal, nullptr) << error;
        ASSERT_EQ(::write(terminal->MasterFd(), test.Reply, std::strlen(test.Reply)),
            ssize_t(std::strlen(test.Reply)));
        // The slave side becomes the CLI's standard input, which it sees as a terminal.
        const CLI_RUN asked = Run({ QStringLiteral("delete"), QStringLiteral("2") },
            QString::fromStdString(terminal->SlavePath()));
        EXPECT_EQ(asked.ExitCode, test.ExitCode) << asked.Err.toStdString();
        EXPECT_TRUE(asked.Err.contains(QStringLiteral("[y/N]"))) << asked.Err.toStdString();
        EXPECT_EQ(model.Pictures().size(), test.PicturesLeft);
    }
    const std::vector<STORED_PICTURE> left = model.Pictures();
    // The picture deleted is number 2, not just any one of the three.
    for (const STORED_PICTURE& picture : left)
        EXPECT_NE(PictureNumber(picture.Tag), 2u);

    // --yes confirms without a terminal and --all empties the device.
    const CLI_RUN all = Run({ QStringLiteral("delete"), QStringLiteral("--all"), QStringLiteral("--yes"),
        QStringLiteral("--json") });
    EXPECT_EQ(all.ExitCode, 0) << all.Err.toStdString();
    ExpectJsonLines(all);
    EXPECT_TRUE(model.Pictures().empty());
}

// Exit codes by cause, as these cases expect: 1 for a command line with no meaning, 2 when no port
// gives a microscope, 4 for a folder or file that cannot be used. Every failure writes a message
// starting with "loupex-cli: ".
TEST_F(CliEndToEndTest, WrongPortsAndBadArgumentsEndWithTheirCodes)
{
    StartMicroscope(FlatPictures(1));
    // Port 4 has a pty that never answers.
    AddSilentDevice(4);
    struct CASE {
        QStringList Arguments;
        int ExitCode;
    };
    const CASE cases[] = {
        // A port with nothing on it, one that does not answer, one that is no port at all.
        { { QStringLiteral("--port"), QStringLiteral("9"), QStringLiteral("list") }, 2 },
        { { QStringLiteral("--port"), QStringLiteral("4"), QStringLiteral("list") }, 2 },
        { { QStringLiteral("--port"), QStringLiteral("/nonexistent/tty"), QStringLiteral("list") }, 2 },
        { { QStringLiteral("--port"), QStringLiteral("300"), QStringLiteral("list") }, 2 },
        // The right one, by number and by path.
        { { QStringLiteral("--port"), QStringLiteral("3"), QStringLiteral("list") }, 0 },
        { { QStringLiteral("--port"), PortPath(3), QStringLiteral("list") }, 0 },
        // What the command line cannot mean.
        { { QStringLiteral("frobnicate") }, 1 },
        { {}, 1 },
        { { QStringLiteral("download"), QStringLiteral("two") }, 1 },
        { { QStringLiteral("download"), QStringLiteral("--all"), QStringLiteral("2") }, 1 },
        { { QStringLiteral("delete") }, 1 },
        { { QStringLiteral("key"), QStringLiteral("sideways") }, 1 },
        { { QStringLiteral("frames"), QStringLiteral("0") }, 1 },
        { { QStringLiteral("list"), QStringLiteral("--yes") }, 1 },
        { { QStringLiteral("--port") }, 1 },
        { { QStringLiteral("download"), QStringLiteral("7") }, 1 },
        // Files: a folder that is not there, a picture that cannot be read.
        { { QStringLiteral("download"), QStringLiteral("--dir"), QStringLiteral("/nonexistent") }, 4 },
        { { QStringLiteral("upload"), QStringLiteral("/nonexistent.jpg") }, 4 },
    };
    // Each case is a separate run against the same two devices.
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.Arguments.join(QLatin1Char(' ')).toStdString());
        const CLI_RUN run = Run(test.Arguments);
        EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Err.toStdString();
        if (test.ExitCode != 0) {
            EXPECT_TRUE(run.Err.contains(QStringLiteral("loupex-cli: "))) << run.Err.toStdString();
        }
    }
}

// Run without --port while only a silent device is present. The error names that port's path.
TEST_F(CliEndToEndTest, NoMicroscopeAnywhereIsSaidWithWhatEachPortDid)
{
    AddSilentDevice(4);
    const CLI_RUN run = Run({ QStringLiteral("list") });
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(PortPath(4))) << run.Err.toStdString();
}

// ports lists each port with a device on it, in number order: 3 as a microscope, 5 as no-answer.
TEST_F(CliEndToEndTest, PortsSaysWhatEachPortIs)
{
    StartMicroscope(FlatPictures(1));
    AddSilentDevice(5);
    const CLI_RUN run = Run({ QStringLiteral("ports"), QStringLiteral("--json") });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectJsonLines(run);
    const std::vector<QJsonObject> ports = run.EventsNamed("port");
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].value(QStringLiteral("number")).toInt(), 3);
    EXPECT_EQ(ports[0].value(QStringLiteral("state")).toString(), QStringLiteral("microscope"));
    EXPECT_EQ(ports[1].value(QStringLiteral("number")).toInt(), 5);
    EXPECT_EQ(ports[1].value(QStringLiteral("path")).toString(), PortPath(5));
    EXPECT_EQ(ports[1].value(QStringLiteral("state")).toString(), QStringLiteral("no-answer"));
    // The human-readable text names the port's path.
    EXPECT_TRUE(ports[1].value(QStringLiteral("text")).toString().contains(PortPath(5)));
}

// Two snapshot runs in one folder. The second does not overwrite the first, and takes the _2 name
// because _1 already exists.
TEST_F(CliEndToEndTest, SnapshotIsSavedUnderTheNextFreeSnapshotName)
{
    StartMicroscope(FlatPictures(1));
    std::vector<QString> paths;
    for (int shot = 0; shot < 2; ++shot) {
        const CLI_RUN run = Run({ QStringLiteral("snapshot"), QStringLiteral("--json") });
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        ExpectJsonLines(run);
        ASSERT_EQ(run.EventsNamed("saved").size(), 1u);
        paths.push_back(run.EventsNamed("saved")[0].value(QStringLiteral("path")).toString());
    }
    // Each run numbers its snapshots from 1; the second takes the next name not yet used.
    EXPECT_TRUE(QFileInfo(paths[0]).fileName().endsWith(QStringLiteral("_1.jpg"))) << paths[0].toStdString();
    EXPECT_TRUE(QFileInfo(paths[1]).fileName().endsWith(QStringLiteral("_2.jpg"))) << paths[1].toStdString();
    for (const QString& path : paths) {
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1Char('P')));
        // QDir::filePath returns an absolute path as it stands, so this works whether the saved
        // path is absolute or relative to Out().
        EXPECT_FALSE(QImage(QDir(Out()).filePath(path)).isNull()) << path.toStdString();
    }
}

// Each key name is sent once in its own run. Each maps to a different message, so a count of
// exactly one per message shows one send with no mix-ups.
TEST_F(CliEndToEndTest, EachKeyReachesTheDeviceByItsName)
{
    TMicroscopeModel& model = StartMicroscope(FlatPictures(1));
    struct CASE {
        const char* Name;
        std::uint8_t Message;
    };
    const CASE keys[] = { { "up", MSG_KEY_UP }, { "left", MSG_KEY_LEFT }, { "enter", MSG_KEY_CENTRAL },
        { "right", MSG_KEY_RIGHT }, { "down", MSG_KEY_DOWN }, { "zoom-out", MSG_KEY_ZOOM_OUT },
        { "lock", MSG_KEY_LOCK }, { "zoom-in", MSG_KEY_ZOOM_IN } };
    for (const CASE& key : keys) {
        SCOPED_TRACE(key.Name);
        const CLI_RUN run = Run({ QStringLiteral("key"), QLatin1String(key.Name) });
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(model.CountReceived(key.Message), 1u);
    }
}

TEST_F(CliEndToEndTest, UploadSendsThePictureAndListsItsNewRow)
{
    // Two pictures stored before the upload, so the new row makes three.
    TMicroscopeModel& model = StartMicroscope(FlatPictures(2));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = OutFile(QStringLiteral("to-send.png"));
    ASSERT_TRUE(picture.save(path));
    const CLI_RUN run = Run({ QStringLiteral("upload"), path, QStringLiteral("--json") });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectJsonLines(run);
    // One upload stored, and the "uploaded" event reports the device's new picture count.
    EXPECT_EQ(model.UploadsStored(), 1u);
    ASSERT_EQ(run.EventsNamed("uploaded").size(), 1u);
    EXPECT_EQ(run.EventsNamed("uploaded")[0].value(QStringLiteral("pictures")).toInt(), 3);
}

// frames N saves the next N live frames as numbered PNGs in the device's 320x240. It then stops
// the stream and disconnects.
TEST_F(CliEndToEndTest, FramesSavesTheNextLiveFramesAndStopsTheStream)
{
    TMicroscopeModel& model = StartMicroscope(FlatPictures(1));
    const CLI_RUN run = Run({ QStringLiteral("frames"), QStringLiteral("3"), QStringLiteral("--json") });
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ExpectJsonLines(run);
    ASSERT_EQ(run.EventsNamed("saved").size(), 3u);
    for (const QString& name : { QStringLiteral("frame-0001.png"), QStringLiteral("frame-0002.png"),
             QStringLiteral("frame-0003.png") })
        EXPECT_EQ(QImage(OutFile(name)).size(), QSize(320, 240)) << name.toStdString();
    // Waited for, since the device may handle the stop after the CLI has already exited.
    EXPECT_TRUE(WaitUntil([&] { return !model.Streaming(); }));
    EXPECT_GE(model.CountReceived(MSG_DISCONNECT), 1u);
}

// Interrupts a frames run far too long to finish on its own. It must end with 130 and the device
// must hear MSG_DISCONNECT.
TEST_F(CliEndToEndTest, CtrlCEndsCleanlyAndSaysGoodbye)
{
    TMicroscopeModel& model = StartMicroscope(FlatPictures(1));
    QProcess process;
    Start(process, { QStringLiteral("frames"), QStringLiteral("10000") });
    // A second frame file shows the stream is running before the signal is sent.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(OutFile(QStringLiteral("frame-0002.png"))); }, 60s));
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    const CLI_RUN run = Finish(process);
    EXPECT_EQ(run.ExitCode, 130) << run.Err.toStdString();
    // The port was let go of properly: the device heard the goodbye.
    EXPECT_TRUE(WaitUntil([&] { return model.CountReceived(MSG_DISCONNECT) >= 1; }));
}

} // namespace

int main(int argc, char* argv[])
{
    // Google Test takes its own flags out of argc/argv first, so QCoreApplication sees only the
    // rest.
    testing::InitGoogleTest(&argc, argv);
    // The application object lives for the whole of RUN_ALL_TESTS, so every test's Qt objects have
    // one.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
