// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "commands/commands.h"
#include "commands/connection.h"
#include "commands/download.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_saving.h"
#include "pictures/stored_picture.h"
#include "platform/console.h"
#include "platform/file_write.h"
#include "platform/serial_device.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"

namespace {

using namespace std::chrono_literals;

// Every wait is bounded. The procedures have time-outs of their own (a picture at most twice
// about 5.1 s, a snapshot about 10 s); these leave them room and catch what hangs beyond.
constexpr auto ConnectTimeout = 120s;
constexpr auto CatalogueTimeout = 15s;
// A download may wait 20 s plus 12 s for each picture asked, so three pictures get 56 s.
constexpr auto DownloadBaseTimeout = 20s;
constexpr auto DownloadPerPictureTimeout = 12s;
constexpr auto SnapshotTimeout = 25s;
constexpr auto KeyTimeout = 5s;
constexpr auto DeleteTimeout = 15s;
constexpr auto UploadTimeout = 120s;
constexpr auto StreamEndTimeout = 5s;
// Frames get one deadline for the whole run rather than one per frame: 20 s plus 5 s a frame, so
// 100 frames get 520 s.
constexpr auto FramesBaseTimeout = 20s;
constexpr auto FramesPerFrameTimeout = 5s;
// As the window's Timer3: a stream that ended is posted again.
constexpr auto KeepStreamEvery = 500ms;
// The main thread looks at Ctrl-C at least this often while it waits.
constexpr auto WaitSlice = 5ms;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Every JSON result starts from this object, whose "event" key names its kind.
QJsonObject Event(const char* name)
{
    return { { QStringLiteral("event"), QLatin1String(name) } };
}

QString Suffix(TPictureFormat format)
{
    return PictureFormatSuffix(format);
}

// A linear search; the lists searched are picture numbers from the command line or the ones picked
// from them.
bool Contains(const std::vector<std::uint32_t>& numbers, std::uint32_t number)
{
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

} // namespace

// The handler runs on the main thread while WaitFor processes events. The lost_ flag it sets is
// what each command checks after its wait.
TCliSession::TCliSession(const CLI_OPTIONS& options, TCliOutput& output)
    : options_(options)
    , out_(output)
{
    // As the window does: a vanished device ends what runs at once.
    connect(&microscope_, &TMicroscope::DeviceLost, this, [this] {
        lost_ = true;
        microscope_.DropLostDevice();
    });
}

TCliSession::~TCliSession()
{
    // A question still open is answered "cancel", so the command thread can be joined.
    bridge_.Release();
    // Run takes the same steps itself. These also cover a session that ends without reaching the
    // end of Run, such as after Ports.
    microscope_.Shutdown();
}

// Keeps in worst_ the highest-ranked code seen so far; Download and Delete return it. After
// Note(FileProblem), Note(Usage) raises it to Usage, and Note(Done) never lowers anything.
void TCliSession::Note(TExitCode code)
{
    // A device that failed outweighs a file that could not be written; both outweigh success.
    const auto rank = [](TExitCode c) {
        switch (c) {
        case TExitCode::Done:
            return 0;
        case TExitCode::FileProblem:
            return 1;
        case TExitCode::Usage:
            return 2;
        case TExitCode::Declined:
            return 3;
        case TExitCode::DeviceFailed:
            return 4;
        case TExitCode::NoMicroscope:
            return 5;
        case TExitCode::Interrupted:
            return 6;
        }
        // A value outside the enum ranks like Done.
        return 0;
    };
    if (rank(code) > rank(worst_))
        worst_ = code;
}

// Drains everything the command thread queued on the bridge. Progress goes to the bar. Each box
// becomes a message, "error" when it carries MB_ICONERROR and "info" otherwise.
void TCliSession::ShowEvents()
{
    for (const TCliBridge::EVENT& event : bridge_.TakeEvents()) {
        if (event.Kind == TCliBridge::EVENT::TKind::Progress) {
            out_.Progress(event.Progress);
            continue;
        }
        out_.Message(
            (event.Flags & MB_ICONERROR) ? QStringLiteral("error") : QStringLiteral("info"),
            Text(event.Text));
    }
}

// Asks only when standard input is a terminal; otherwise the answer stays IDCANCEL without a
// prompt. Only "y" or "yes", in any case and with spaces around allowed, gives IDOK. An empty line
// or anything else is no. Each no raises declinedAnswers_, which Delete compares before and after
// a procedure.
void TCliSession::AnswerQuestion(const std::string& question)
{
    int answer = IDCANCEL;
    if (platform::IsTerminal(stdin)) {
        // Without this the question would be printed after the bar, on the same line.
        out_.EndProgress();
        std::fprintf(stderr, "%s [y/N] ", question.c_str());
        std::fflush(stderr);
        char line[64] = {};
        // Ctrl-C interrupts the read: no answer, so no.
        if (std::fgets(line, sizeof line, stdin)) {
            const QString reply = QString::fromLocal8Bit(line).trimmed().toLower();
            if (reply == QLatin1String("y") || reply == QLatin1String("yes"))
                answer = IDOK;
        } else {
            // The read ended without a line from the user, so the prompt's line is ended here.
            std::fputc('\n', stderr);
        }
    }
    if (answer != IDOK)
        ++declinedAnswers_;
    bridge_.Answer(answer);
}

// Polls until the condition holds, a new Ctrl-C comes or the deadline passes. Each round delivers
// Qt events, shows queued events and answers any pending question. Then it checks the condition
// and waits on the bridge up to WaitSlice. Lost is given only at the deadline; before that, a
// vanished device shows through the condition or through callers checking lost_.
TCliSession::TWaitEnd TCliSession::WaitFor(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The microscope's signals (a vanished device) are delivered here.
        QCoreApplication::processEvents();
        ShowEvents();
        if (const std::optional<std::string> question = bridge_.TakeQuestion())
            AnswerQuestion(*question);
        if (condition()) {
            // What the procedure said just before it ended came after the look above.
            ShowEvents();
            return TWaitEnd::Met;
        }
        // interruptsHeeded_ lets a Ctrl-C already dealt with (the first one in Download) pass;
        // only a newer one ends the wait.
        if (platform::InterruptCount() > interruptsHeeded_)
            return TWaitEnd::Interrupted;
        if (std::chrono::steady_clock::now() >= deadline)
            return lost_ ? TWaitEnd::Lost : TWaitEnd::TimedOut;
        bridge_.WaitForCall(WaitSlice);
    }
}

TCliSession::TWaitEnd TCliSession::WaitForProcedure(std::chrono::milliseconds timeout)
{
    // The command thread being idle marks the end of the procedure just posted.
    return WaitFor([this] { return microscope_.CommandIdle(); }, timeout);
}

// Reports how a wait ended and gives the exit code that goes with it. Met gives Done without a
// word, Interrupted gives 130, and Lost and TimedOut give DeviceFailed. what appears only in the
// time-out text, so callers pass it empty for Lost.
TExitCode TCliSession::Failure(TWaitEnd end, const QString& what)
{
    switch (end) {
    case TWaitEnd::Met:
        return TExitCode::Done;
    case TWaitEnd::Interrupted:
        out_.Error(int(TExitCode::Interrupted), QStringLiteral("interrupted"));
        return TExitCode::Interrupted;
    case TWaitEnd::Lost:
        out_.Error(int(TExitCode::DeviceFailed),
            LanguageMessageOr(TMessage::Disconnected, "The microscope was disconnected."));
        return TExitCode::DeviceFailed;
    case TWaitEnd::TimedOut:
        break;
    }
    out_.Error(int(TExitCode::DeviceFailed),
        what + QStringLiteral(": the microscope did not answer in time"));
    return TExitCode::DeviceFailed;
}

// A number is a COM number when it lies from 0 to ScannedPortCount - 1: "3" gives 3, "-1" gives
// none. Any other text is a path, compared with each scanned port's device name as written or by
// canonical path, so a link to the device matches too.
std::optional<int> TCliSession::PortNumber(const QString& port) const
{
    bool isNumber = false;
    const int number = port.toInt(&isNumber);
    if (isNumber)
        return number >= 0 && number < ScannedPortCount ? std::optional<int>(number) : std::nullopt;
    // A path: the COM number whose device name it is, spelt alike or leading to the same file.
    const QString wanted = QFileInfo(port).canonicalFilePath();
    for (int n = 0; n < ScannedPortCount; ++n) {
        const QString name = QString::fromStdString(platform::SerialPortName(unsigned(n)));
        // canonicalFilePath is empty for a file that does not exist; the check keeps two missing
        // files from matching as equal empties.
        if (name == port || (!wanted.isEmpty() && QFileInfo(name).canonicalFilePath() == wanted))
            return n;
    }
    return std::nullopt;
}

// Creates nothing: it only checks that the folder exists as a folder, and reports FileProblem
// otherwise.
bool TCliSession::MakeFolder()
{
    const QFileInfo folder(options_.Folder);
    if (folder.isDir())
        return true;
    out_.Error(int(TExitCode::FileProblem),
        QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(options_.Folder)));
    return false;
}

// The working folder is set and made before the microscope's threads start; any failure here
// returns before Start, so no thread runs.
TExitCode TCliSession::Start()
{
    if (!workingParent_.isValid()) {
        out_.Error(int(TExitCode::FileProblem),
            QStringLiteral("cannot make a working folder: %1").arg(workingParent_.errorString()));
        return TExitCode::FileProblem;
    }
    microscope_.SetWorkingFolder(workingParent_.path());
    QString problem;
    if (!microscope_.MakeWorkingFolder(problem)) {
        out_.Error(int(TExitCode::FileProblem), problem);
        return TExitCode::FileProblem;
    }
    microscope_.Start();
    return TExitCode::Done;
}

TExitCode TCliSession::Run()
{
    // Checked before anything touches the device.
    if (options_.Command == TCliCommand::Delete && !options_.Yes && !platform::IsTerminal(stdin)) {
        out_.Error(int(TExitCode::Declined),
            QStringLiteral("delete asks before it deletes, and standard input is not a terminal: "
                           "give --yes to delete without asking"));
        return TExitCode::Declined;
    }
    // Only these commands save files, so only they need the folder to exist.
    const bool writesFiles = options_.Command == TCliCommand::Download
        || options_.Command == TCliCommand::Snapshot || options_.Command == TCliCommand::Frames;
    if (writesFiles && !MakeFolder())
        return TExitCode::FileProblem;
    if (options_.Command == TCliCommand::Upload && !QFileInfo(options_.File).isReadable()) {
        out_.Error(int(TExitCode::FileProblem),
            QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(options_.File)));
        return TExitCode::FileProblem;
    }
    if (const TExitCode started = Start(); started != TExitCode::Done)
        return started;
    // Ports returns here, so the steps at the end of Run are left to the destructor.
    if (options_.Command == TCliCommand::Ports)
        return Ports();

    // Every command but Ports needs a connected microscope; when connecting fails, its code is
    // returned after the same steps at the end.
    TExitCode result = Connect();
    if (result == TExitCode::Done) {
        switch (options_.Command) {
        case TCliCommand::List:
            result = List();
            break;
        case TCliCommand::Download:
            result = Download();
            break;
        case TCliCommand::Delete:
            result = Delete();
            break;
        case TCliCommand::Upload:
            result = Upload();
            break;
        case TCliCommand::Snapshot:
            result = Snapshot();
            break;
        case TCliCommand::Key:
            result = Key();
            break;
        case TCliCommand::Frames:
            result = Frames();
            break;
        default:
            break;
        }
    }
    out_.EndProgress();
    // The threads end first (a procedure still waiting gives up), then the device is told
    // goodbye and its port closed, unless it is gone.
    bridge_.Release();
    microscope_.Shutdown();
    if (microscope_.PortOpen() && !lost_)
        microscope_.Disconnect();
    // A Ctrl-C whose wait still ended normally, for example during Key, turns the result into 130
    // anyway.
    if (platform::InterruptRequested() && result != TExitCode::Interrupted) {
        out_.Error(int(TExitCode::Interrupted), QStringLiteral("interrupted"));
        result = TExitCode::Interrupted;
    }
    return result;
}

// With --port only that port is tried; otherwise CMD_CONNECT goes through the ports. The procedure
// ends the same way whether a microscope answered or not, so the result is read from
// bridge_.Connected(). Plain text says nothing on success, and --json gives a "connected" event.
TExitCode TCliSession::Connect()
{
    if (options_.Port) {
        const std::optional<int> number = PortNumber(*options_.Port);
        if (!number) {
            // The hint shows the device name pattern by writing N for each "0" in port 0's name,
            // so "/dev/ttyUSB0" shows as "/dev/ttyUSBN".
            out_.Error(int(TExitCode::NoMicroscope),
                QStringLiteral("%1 is not a serial port Loupex can use: give a COM number from 0 "
                               "to 255 or a device path that LOUPEX_COM_PATTERN names "
                               "(now %2)")
                    .arg(*options_.Port,
                        Text(platform::SerialPortName(0))
                            .replace(QLatin1String("0"), QLatin1String("N"))));
            return TExitCode::NoMicroscope;
        }
        microscope_.ConnectTo(*number);
    } else {
        microscope_.Post(CMD_CONNECT);
    }
    const TWaitEnd end = WaitForProcedure(ConnectTimeout);
    out_.EndProgress();
    if (end != TWaitEnd::Met)
        return Failure(end, QStringLiteral("connecting"));
    if (!bridge_.Connected()) {
        // The box has said what each port did.
        out_.Error(int(TExitCode::NoMicroscope), QStringLiteral("no microscope connected"));
        return TExitCode::NoMicroscope;
    }
    QJsonObject connected = Event("connected");
    if (options_.Port)
        connected.insert(QStringLiteral("port"), *options_.Port);
    if (!out_.Json())
        return TExitCode::Done;
    out_.Result(connected, {});
    return TExitCode::Done;
}

// The procedure gives no result code, so error boxes are counted before and after: a new one means
// the list did not come. lost_ is checked after Met because a device that vanished can still let
// the procedure end normally.
TExitCode TCliSession::ReadCatalogue(std::vector<CATALOGUE_ENTRY>& catalogue)
{
    const int errorsBefore = bridge_.ErrorBoxes();
    microscope_.ReadCatalogue();
    const TWaitEnd end = WaitForProcedure(CatalogueTimeout);
    if (end != TWaitEnd::Met)
        return Failure(end, QStringLiteral("reading the list of pictures"));
    if (lost_)
        return Failure(TWaitEnd::Lost, {});
    if (bridge_.ErrorBoxes() > errorsBefore) {
        out_.Error(int(TExitCode::DeviceFailed), QStringLiteral("no list of pictures came"));
        return TExitCode::DeviceFailed;
    }
    catalogue = microscope_.Catalogue();
    return TExitCode::Done;
}

// One line or JSON object per port the survey found. The state comes from the open error, and is
// "microscope" only when one answered. With no ports at all, the scan's explanation is given
// instead. The exit is Done when any port answered and NoMicroscope otherwise. The Ctrl-C check
// comes after the printing, so ports already surveyed are still shown.
TExitCode TCliSession::Ports()
{
    const std::vector<TPortSurvey> survey = SurveyPorts(microscope_);
    bool answered = false;
    for (const TPortSurvey& port : survey) {
        answered = answered || port.Answered;
        QString state;
        switch (port.Seen.reason) {
        case platform::TSerialError::None:
            state = port.Answered ? QStringLiteral("microscope") : QStringLiteral("no-answer");
            break;
        case platform::TSerialError::Permission:
            state = QStringLiteral("no-permission");
            break;
        case platform::TSerialError::Busy:
            state = QStringLiteral("busy");
            break;
        default:
            state = QStringLiteral("cannot-open");
            break;
        }
        const QString name = Text(port.Seen.name);
        const QString doctor = port.Answered
            ? QStringLiteral("%1: a microscope answered.").arg(name)
            : ExplainScan(std::span(&port.Seen, 1));
        QJsonArray holders;
        for (const platform::TPortHolder& holder : port.Seen.holders)
            holders.append(QJsonObject { { QStringLiteral("pid"), qint64(holder.pid) },
                { QStringLiteral("name"), Text(holder.name) } });
        QJsonObject object = Event("port");
        object.insert(QStringLiteral("number"), port.Seen.portNumber);
        object.insert(QStringLiteral("path"), name);
        object.insert(QStringLiteral("state"), state);
        object.insert(QStringLiteral("holders"), holders);
        object.insert(QStringLiteral("text"), doctor);
        out_.Result(
            object, QStringLiteral("COM%1\t%2\t%3").arg(port.Seen.portNumber).arg(name, doctor));
    }
    if (survey.empty()) {
        const QString none = ExplainScan({});
        QJsonObject object = Event("no-ports");
        object.insert(QStringLiteral("text"), none);
        out_.Result(object, none);
    }
    if (platform::InterruptRequested())
        return TExitCode::Interrupted;
    return answered ? TExitCode::Done : TExitCode::NoMicroscope;
}

// One result per catalogue entry. A magnification of 0 means unknown and appears as JSON null and
// as "?" in text. The closing "pictures" count is given only with --json.
TExitCode TCliSession::List()
{
    std::vector<CATALOGUE_ENTRY> catalogue;
    if (const TExitCode read = ReadCatalogue(catalogue); read != TExitCode::Done)
        return read;
    for (const CATALOGUE_ENTRY& entry : catalogue) {
        const CATALOGUE_ROW row = CatalogueRow(entry);
        const std::uint8_t magnification = Magnification(ZoomCode(entry.Tag));
        QJsonObject object = Event("picture");
        object.insert(QStringLiteral("number"), qint64(PictureNumber(entry.Tag)));
        object.insert(QStringLiteral("name"), Text(row.Name));
        object.insert(QStringLiteral("size"), qint64(entry.Size));
        object.insert(QStringLiteral("zoom_code"), ZoomCode(entry.Tag));
        object.insert(QStringLiteral("magnification"),
            magnification == 0 ? QJsonValue() : QJsonValue(magnification));
        out_.Result(object,
            QStringLiteral("%1\t%2\t%3 bytes\t%4")
                .arg(PictureNumber(entry.Tag))
                .arg(Text(row.Name))
                .arg(entry.Size)
                .arg(magnification == 0 ? QStringLiteral("?")
                                        : QStringLiteral("%1X").arg(magnification)));
    }
    QJsonObject total = Event("pictures");
    total.insert(QStringLiteral("count"), int(catalogue.size()));
    if (out_.Json())
        out_.Result(total, {});
    return TExitCode::Done;
}

// Reads the catalogue and rejects any asked number it lacks before fetching anything. Then it
// picks the files to write, fetches only the wanted pictures and saves each one. It returns
// worst_, so existing files skipped without --new, missing pictures and failed saves set the exit
// code while the other pictures are still saved.
TExitCode TCliSession::Download()
{
    std::vector<CATALOGUE_ENTRY> catalogue;
    if (const TExitCode read = ReadCatalogue(catalogue); read != TExitCode::Done)
        return read;
    // One unknown number fails the whole command with Usage, before any picture is fetched.
    for (const std::uint32_t number : options_.Numbers) {
        if (std::none_of(
                catalogue.begin(), catalogue.end(), [number](const CATALOGUE_ENTRY& entry) {
                    return PictureNumber(entry.Tag) == number;
                })) {
            out_.Error(int(TExitCode::Usage),
                QStringLiteral("the microscope holds no picture %1").arg(number));
            return TExitCode::Usage;
        }
    }
    const QDir folder(options_.Folder);
    // The files to write, one per picture number, named and checked before anything is asked
    // for: a file that is there already is never fetched again, and never replaced unasked.
    std::vector<std::uint32_t> wanted;
    std::set<QString> paths;
    int skipped = 0;
    for (const CATALOGUE_ENTRY& entry : catalogue) {
        const std::uint32_t number = PictureNumber(entry.Tag);
        if (!options_.All && !Contains(options_.Numbers, number))
            continue;
        const QString path = folder.filePath(SavedPictureName(entry.Tag, options_.Format));
        // Repeated numbers on the command line give the same path; only the first is kept.
        if (!paths.insert(path).second)
            continue; // the same picture number twice: one file
        if (QFileInfo::exists(path) && !options_.Force) {
            ++skipped;
            QJsonObject object = Event("skipped");
            object.insert(QStringLiteral("number"), qint64(number));
            object.insert(QStringLiteral("path"), path);
            object.insert(QStringLiteral("reason"), QStringLiteral("exists"));
            out_.Result(object, QStringLiteral("exists, not replaced: %1").arg(path));
            // --new asks for exactly this; otherwise the user wanted the file and did not get it.
            if (!options_.New)
                Note(TExitCode::FileProblem);
            continue;
        }
        wanted.push_back(number);
    }
    // One hint for all the skipped files, and only when neither --new nor --force was given.
    if (skipped > 0 && !options_.New && !options_.Force)
        out_.Message(QStringLiteral("info"),
            QStringLiteral("%1 file(s) exist: --force replaces them, --new skips them quietly")
                .arg(skipped));
    int saved = 0;
    if (!wanted.empty()) {
        microscope_.StartDownloadOf(wanted);
        // The same length is used again for the second wait after a Ctrl-C.
        const auto timeout = DownloadBaseTimeout + DownloadPerPictureTimeout * wanted.size();
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
        TWaitEnd end = WaitForProcedure(waited);
        // Ctrl-C keeps what came: the download ends after the picture under way, and the
        // pictures here are saved; a second Ctrl-C ends it at once.
        const bool interrupted = end == TWaitEnd::Interrupted;
        if (interrupted) {
            out_.EndProgress();
            out_.Message(QStringLiteral("info"),
                QStringLiteral("stopping after the picture under way, to save what came (Ctrl-C "
                               "again stops at once)"));
            microscope_.StopDownload();
            // Counts this Ctrl-C as heeded so the second wait runs; only a further Ctrl-C
            // interrupts it.
            interruptsHeeded_ = platform::InterruptCount();
            end = WaitForProcedure(waited);
        }
        out_.EndProgress();
        // Lost is not among these: pictures that came before the loss are still saved, and the
        // loss is reported after them.
        if (end == TWaitEnd::Interrupted || end == TWaitEnd::TimedOut)
            return Failure(end, QStringLiteral("downloading"));
        // PictureList entry i belongs to the i-th catalogue entry asked for; what came is saved
        // even when the device vanished half way.
        std::vector<CATALOGUE_ENTRY> asked;
        // wanted was filled in catalogue order, so walking the catalogue again gives the order in
        // which the pictures were asked for, which index i relies on.
        for (const CATALOGUE_ENTRY& entry : catalogue)
            if (Contains(wanted, PictureNumber(entry.Tag)))
                asked.push_back(entry);
        const IMAGE_BUFFER& list = microscope_.Pictures().PictureList;
        std::set<QString> written;
        QImage mainViewPicture(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const CATALOGUE_ENTRY& entry = asked[i];
            const std::uint32_t number = PictureNumber(entry.Tag);
            const QString path = folder.filePath(SavedPictureName(entry.Tag, options_.Format));
            if (!written.insert(path).second)
                continue;
            const PictureStream stream = list.StreamAt(int(i));
            // A slot counts only when it holds bytes and its number is the one expected, so an
            // empty or shifted slot is reported missing rather than saved under another picture's
            // name.
            const bool arrived = stream && !stream->empty()
                && PictureNumber(std::uint32_t(list.NumberAt(int(i)))) == number;
            // After a Ctrl-C, pictures that did not come were not waited for, so they are not
            // reported missing.
            if (!arrived && interrupted)
                continue; // not asked for any more
            if (!arrived) {
                QJsonObject object = Event("missing");
                object.insert(QStringLiteral("number"), qint64(number));
                out_.Result(object, QStringLiteral("did not come: picture %1").arg(number));
                Note(TExitCode::DeviceFailed);
                continue;
            }
            // As the window does before it saves: the working file shows the picture can be
            // shown; one that cannot would be a file nothing opens.
            const QString workingFile = microscope_.Pictures().WorkingPictureFile(entry.Tag);
            // A picture that cannot be decoded loses its working file and is reported, and the
            // download goes on. Any other exception ends it with FileProblem.
            try {
                (void)microscope_.Pictures().ShowStoredPicture(mainViewPicture, *stream, entry.Tag);
            } catch (const TPictureNotDecoded&) {
                QFile::remove(workingFile);
                out_.Error(int(TExitCode::DeviceFailed),
                    LanguageMessage(TMessage::PicturesNotShown).arg(QFileInfo(path).fileName()));
                Note(TExitCode::DeviceFailed);
                continue;
            } catch (const std::exception& error) {
                out_.Error(int(TExitCode::FileProblem), QString::fromUtf8(error.what()));
                return TExitCode::FileProblem;
            }
            // A picture refused here is neither saved nor counted, and no message is given for it.
            if (!CanSaveStoredPicture(stream, workingFile))
                continue;
            try {
                SavePicture({ *stream, entry.Tag, workingFile, std::nullopt }, path,
                    options_.Format, TSavedRendition::Original, DefaultJpegQuality,
                    options_.Force ? platform::TExisting::Replace : platform::TExisting::Keep);
            } catch (const platform::TFileWriteError& error) {
                out_.Error(int(TExitCode::FileProblem), QString::fromUtf8(error.what()));
                Note(TExitCode::FileProblem);
                continue;
            } catch (const std::exception& error) {
                out_.Error(int(TExitCode::FileProblem), QString::fromUtf8(error.what()));
                Note(TExitCode::FileProblem);
                continue;
            }
            ++saved;
            QJsonObject object = Event("saved");
            object.insert(QStringLiteral("number"), qint64(number));
            object.insert(QStringLiteral("path"), path);
            object.insert(QStringLiteral("size"), qint64(QFileInfo(path).size()));
            out_.Result(object, QStringLiteral("saved %1").arg(path));
        }
    }
    // A loss is reported once, after everything that came was saved. Failure's code is dropped in
    // favour of Note, so worst_ decides the exit code.
    if (lost_) {
        (void)Failure(TWaitEnd::Lost, {});
        Note(TExitCode::DeviceFailed);
    }
    // The summary comes even when some pictures failed; saved counts files written, and skipped
    // counts existing files left alone.
    QJsonObject summary = Event("downloaded");
    summary.insert(QStringLiteral("saved"), saved);
    summary.insert(QStringLiteral("skipped"), skipped);
    out_.Result(summary, QStringLiteral("%1 saved, %2 skipped").arg(saved).arg(skipped));
    return worst_;
}

// With --all a single CMD_DELETE_ALL is posted, and a no during it means nothing was deleted.
// Otherwise, for each number, its row in PictureList is selected through the bridge and
// CMD_DELETE_PICTURE is posted. Success is judged by the list getting shorter. Unknown numbers are
// noted as Usage and the rest go on, but a no stops at once.
TExitCode TCliSession::Delete()
{
    std::vector<CATALOGUE_ENTRY> catalogue;
    if (const TExitCode read = ReadCatalogue(catalogue); read != TExitCode::Done)
        return read;
    // Ask is only reached with standard input a terminal, since Run refused delete without --yes
    // otherwise.
    bridge_.SetQuestions(options_.Yes ? TCliBridge::TQuestions::Yes : TCliBridge::TQuestions::Ask);
    if (options_.All) {
        const int declinedBefore = declinedAnswers_;
        microscope_.Post(CMD_DELETE_ALL);
        const TWaitEnd end = WaitForProcedure(DeleteTimeout);
        if (end != TWaitEnd::Met)
            return Failure(end, QStringLiteral("deleting"));
        if (declinedAnswers_ > declinedBefore) {
            out_.Error(int(TExitCode::Declined), QStringLiteral("nothing deleted"));
            return TExitCode::Declined;
        }
        QJsonObject object = Event("deleted");
        object.insert(QStringLiteral("all"), true);
        // The count is the catalogue's size before deleting, not a number the device reported.
        object.insert(QStringLiteral("count"), int(catalogue.size()));
        out_.Result(object, QStringLiteral("deleted all %1 pictures").arg(catalogue.size()));
        return lost_ ? Failure(TWaitEnd::Lost, {}) : TExitCode::Done;
    }
    IMAGE_BUFFER& list = microscope_.Pictures().PictureList;
    for (const std::uint32_t number : options_.Numbers) {
        int row = -1;
        // The list is searched again for each number, because earlier deletions move rows; when a
        // number appears twice, the last row wins.
        for (int i = 0; i < list.GetCount(); ++i)
            if (PictureNumber(std::uint32_t(list.NumberAt(i))) == number)
                row = i;
        if (row < 0) {
            out_.Error(int(TExitCode::Usage),
                QStringLiteral("the microscope holds no picture %1").arg(number));
            Note(TExitCode::Usage);
            continue;
        }
        bridge_.SetSelectedRow(row);
        const int declinedBefore = declinedAnswers_;
        const int countBefore = list.GetCount();
        microscope_.Post(CMD_DELETE_PICTURE);
        const TWaitEnd end = WaitForProcedure(DeleteTimeout);
        if (end != TWaitEnd::Met)
            return Failure(end, QStringLiteral("deleting"));
        if (lost_)
            return Failure(TWaitEnd::Lost, {});
        if (declinedAnswers_ > declinedBefore) {
            out_.Error(
                int(TExitCode::Declined), QStringLiteral("picture %1 not deleted").arg(number));
            return TExitCode::Declined;
        }
        // The procedure ends the same way whether the picture went or not, so a list that did not
        // shrink is taken as failure.
        if (list.GetCount() >= countBefore) {
            out_.Error(int(TExitCode::DeviceFailed),
                QStringLiteral("picture %1 was not deleted").arg(number));
            Note(TExitCode::DeviceFailed);
            continue;
        }
        QJsonObject object = Event("deleted");
        object.insert(QStringLiteral("number"), qint64(number));
        out_.Result(object, QStringLiteral("deleted picture %1").arg(number));
    }
    return worst_;
}

// The bridge hands the command thread the file's absolute path in place of the window's open
// dialog. After the wait come three checks: a lost device, the device's memory-full flag, then new
// error boxes, which mean the file was not sent. The reported count is the catalogue's size after
// the upload.
TExitCode TCliSession::Upload()
{
    bridge_.SetOpenPicture(QFileInfo(options_.File).absoluteFilePath().toStdString());
    const int errorsBefore = bridge_.ErrorBoxes();
    microscope_.Post(CMD_UPLOAD);
    const TWaitEnd end = WaitForProcedure(UploadTimeout);
    out_.EndProgress();
    if (end != TWaitEnd::Met)
        return Failure(end, QStringLiteral("uploading"));
    if (lost_)
        return Failure(TWaitEnd::Lost, {});
    if (microscope_.Link().DeviceMemoryFull.load()) {
        out_.Error(int(TExitCode::DeviceFailed), QStringLiteral("the microscope's memory is full"));
        return TExitCode::DeviceFailed;
    }
    if (bridge_.ErrorBoxes() > errorsBefore) {
        out_.Error(int(TExitCode::FileProblem),
            QStringLiteral("%1 was not sent").arg(QDir::toNativeSeparators(options_.File)));
        return TExitCode::FileProblem;
    }
    QJsonObject object = Event("uploaded");
    object.insert(QStringLiteral("file"), options_.File);
    object.insert(QStringLiteral("pictures"), int(microscope_.Catalogue().size()));
    out_.Result(object, QStringLiteral("sent %1").arg(options_.File));
    return TExitCode::Done;
}

TExitCode TCliSession::Snapshot()
{
    // The command is the user's yes to the save question; the save dialog's proposal is taken,
    // as the window's dialog proposes it: the first snapshot name not yet in the folder.
    bridge_.SetQuestions(TCliBridge::TQuestions::Yes);
    // The snapshot's file name is chosen by the bridge in this folder with this suffix, and comes
    // back in the result's FileName.
    bridge_.SetSaveFolder(
        QDir(options_.Folder).path().toStdString(), Suffix(options_.Format).toStdString());
    // Taken before arming, and passed on with the picture to SnapshotToSave.
    const QDateTime takenAt = QDateTime::currentDateTime();
    const std::int32_t number = microscope_.ArmSnapshot(false);
    // Both must hold: the snapshot no longer busy and the command thread idle.
    const TWaitEnd end
        = WaitFor([this] { return !microscope_.SnapshotBusy() && microscope_.CommandIdle(); },
            SnapshotTimeout);
    if (end != TWaitEnd::Met)
        return Failure(end, QStringLiteral("taking a snapshot"));
    if (lost_)
        return Failure(TWaitEnd::Lost, {});
    const SNAPSHOT_RESULT result = microscope_.TakeSnapshotResult();
    const std::optional<SNAPSHOT_PICTURE> snapshot = microscope_.TakeSnapshotPicture(number);
    // Either a result without SaveWanted or no picture under this number ends with DeviceFailed.
    if (!result.SaveWanted || !snapshot) {
        // The box has said why.
        out_.Error(int(TExitCode::DeviceFailed), QStringLiteral("no snapshot came"));
        return TExitCode::DeviceFailed;
    }
    const QString target = Text(result.FileName);
    const QString workingFile = microscope_.Pictures().Folder.SnapshotWorkingFile();
    QImage mainViewPicture(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    TExitCode code = TExitCode::Done;
    // Showing the picture fills the working file before it is saved; an undecodable picture counts
    // as a device failure, any other exception as a file problem.
    try {
        (void)microscope_.Pictures().ShowStoredPicture(
            mainViewPicture, *snapshot->Stream, snapshot->Tag, workingFile);
        SavePicture(SnapshotToSave(*snapshot->Stream, snapshot->Tag, number, workingFile, takenAt),
            target, options_.Format, TSavedRendition::Original, DefaultJpegQuality,
            platform::TExisting::Keep);
        QJsonObject object = Event("saved");
        object.insert(QStringLiteral("path"), target);
        object.insert(QStringLiteral("size"), qint64(QFileInfo(target).size()));
        object.insert(QStringLiteral("zoom_code"), ZoomCode(snapshot->Tag));
        out_.Result(object, QStringLiteral("saved %1").arg(target));
    } catch (const TPictureNotDecoded&) {
        out_.Error(int(TExitCode::DeviceFailed),
            LanguageMessage(TMessage::PicturesNotShown).arg(QFileInfo(target).fileName()));
        code = TExitCode::DeviceFailed;
    } catch (const std::exception& error) {
        out_.Error(int(TExitCode::FileProblem), QString::fromUtf8(error.what()));
        code = TExitCode::FileProblem;
    }
    // Removed whether the save succeeded or not.
    QFile::remove(workingFile);
    return code;
}

TExitCode TCliSession::Key()
{
    // The key's command code is posted like any other command.
    microscope_.Post(options_.KeyCode);
    const TWaitEnd end = WaitForProcedure(KeyTimeout);
    if (end != TWaitEnd::Met)
        return Failure(end, QStringLiteral("pressing the key"));
    if (lost_)
        return Failure(TWaitEnd::Lost, {});
    // The name comes from CliKeys by the code, so the result names the key as the command line
    // spells it.
    QString name;
    for (const CLI_KEY& key : CliKeys())
        if (key.Code == options_.KeyCode)
            name = QLatin1String(key.Name);
    QJsonObject object = Event("key");
    object.insert(QStringLiteral("name"), name);
    out_.Result(object, QStringLiteral("pressed %1").arg(name));
    return TExitCode::Done;
}

// Starts the live view and collects frames until FrameCount are saved. Each wait lasts at most
// KeepStreamEvery. A time-out before the overall deadline posts the stream again and waits once
// more. Each frame shown is encoded in the chosen format and written under the next free frame
// name. A loss, Ctrl-C, the deadline, or a failed encode or write ends the loop. The live view is
// then stopped unless the device is gone.
TExitCode TCliSession::Frames()
{
    const QDir folder(options_.Folder);
    const QString suffix = Suffix(options_.Format);
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        FramesBaseTimeout + FramesPerFrameTimeout * options_.FrameCount);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QImage frame(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    int saved = 0;
    int nameNumber = 1;
    TExitCode code = TExitCode::Done;
    microscope_.StartLiveView();
    while (saved < options_.FrameCount) {
        // The wait is the smaller of 500 ms and the time left: 200 ms before the deadline it waits
        // 200 ms, and past the deadline it ends at once as TimedOut.
        const TWaitEnd end = WaitFor([this] { return microscope_.FrameWaiting() || lost_; },
            std::min(std::chrono::duration_cast<std::chrono::milliseconds>(KeepStreamEvery),
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())));
        if (lost_) {
            code = Failure(TWaitEnd::Lost, {});
            break;
        }
        if (end == TWaitEnd::Interrupted) {
            code = Failure(end, {});
            break;
        }
        if (end == TWaitEnd::TimedOut) {
            if (std::chrono::steady_clock::now() >= deadline) {
                code = Failure(end, QStringLiteral("waiting for live frames"));
                break;
            }
            microscope_.KeepStreamPosted(false);
            continue;
        }
        // A frame that cannot be shown is skipped and not counted.
        if (!microscope_.ShowNextFrame(frame))
            continue;
        const FRAME_EXTRA& extra = microscope_.FrameOnScreen();
        const PICTURE_FACTS facts
            = PictureFacts(extra.Tag, extra.Scale, QDateTime::currentDateTime());
        std::vector<std::uint8_t> bytes;
        try {
            switch (options_.Format) {
            case TPictureFormat::Png:
                bytes = PictureToPng(frame, facts);
                break;
            case TPictureFormat::Tiff:
                bytes = PictureToTiff(frame, facts);
                break;
            case TPictureFormat::Jpeg:
                bytes = JpegWithMetadata(BitmapToJpegStream(frame, DefaultJpegQuality), facts);
                break;
            }
        } catch (const std::exception& error) {
            out_.Error(int(TExitCode::FileProblem), QString::fromUtf8(error.what()));
            code = TExitCode::FileProblem;
            break;
        }
        // The next free name: frames of an earlier run stay as they are.
        platform::FILE_WRITE_RESULT written;
        QString path;
        // Names run from frame-0001, with at least four digits. Without --force, names already
        // taken are passed over: with frame-0001 and frame-0002 present, the first frame becomes
        // frame-0003. nameNumber keeps counting, so later frames never try those names again.
        do {
            path = folder.filePath(QStringLiteral("frame-%1.%2")
                                       .arg(nameNumber++, 4, 10, QLatin1Char('0'))
                                       .arg(suffix));
            written = platform::WriteFileWhole(path.toStdString(), bytes,
                options_.Force ? platform::TExisting::Replace : platform::TExisting::Keep);
        } while (written.Kind == platform::TWriteError::Exists && nameNumber < 1000000);
        if (!written) {
            out_.Error(int(TExitCode::FileProblem),
                QStringLiteral("cannot write %1: %2").arg(path, Text(written.Reason)));
            code = TExitCode::FileProblem;
            break;
        }
        ++saved;
        QJsonObject object = Event("saved");
        object.insert(QStringLiteral("path"), path);
        object.insert(QStringLiteral("frame"), saved);
        object.insert(QStringLiteral("zoom_code"), ZoomCode(extra.Tag));
        out_.Result(object, QStringLiteral("saved %1").arg(path));
    }
    // A device that is gone has no live view to stop. A failure to stop changes the code only when
    // everything else went well.
    if (!lost_) {
        microscope_.StopLiveView();
        const TWaitEnd end = WaitForProcedure(StreamEndTimeout);
        if (code == TExitCode::Done && end != TWaitEnd::Met)
            code = Failure(end, QStringLiteral("stopping the live view"));
    }
    return code;
}
