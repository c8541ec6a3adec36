// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting one picture or all of them: the confirmation, the frames the microscope receives, and
// the computer's copies (rows, Pictures().PictureList, catalogue, working files, the memory-full
// flag).
#include <filesystem>
#include <fstream>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/deletion.h"
#include "link/shared_flags.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "procedure_fixture.h"
#include "texts/languages.h"

namespace {

// Three picture numbers that SetUp puts in every copy (the picture list, the microscope's store,
// the catalogue and the working file names); the first test deletes Tags[1].
const std::uint32_t Tags[] = { 0x0A000005, 0x0A000007, 0x20000009 };

// Builds the delete frame the microscope should receive for one picture: a fixed four-byte start,
// then the tag little-endian at offset 4, so 0x0A000007 gives the bytes 07 00 00 0A at offsets 4
// to 7.
Bytes DeleteFrame(std::uint32_t tag)
{
    Bytes frame { 0xF8, 0x23, 0x04, 0x00, 0, 0, 0, 0 };
    WriteU32LE(std::span(frame).subspan(4), tag);
    return frame;
}

// Three downloaded pictures, as a download and Timer2 leave them, on a microscope that holds
// them too; a fourth catalogue slot holds leftovers of an older catalogue.
class DeletionTest : public TProcedureTest {
protected:
    // Each test starts with three pictures in every copy, and with the memory-full flag set so
    // that the tests can see deletion clear it.
    void SetUp() override
    {
        TProcedureTest::SetUp();
        // Short pauses keep the procedure's waits brief.
        State().SetProcedureTimings(ShortPauses());
        std::vector<STORED_PICTURE> stored;
        for (const std::uint32_t tag : Tags) {
            stored.push_back({ tag, Sequence(100) });
            Pictures().PictureList.Append(std::int32_t(tag), Sequence(100));
            // Writes a two-byte working file only so that it exists on disk; its content is never
            // checked.
            std::ofstream(Pictures().WorkingPictureFile(tag).toStdString()) << "BM";
        }
        {
            // Fills the catalogue under the same lock that CatalogueTags takes.
            std::lock_guard guard(Link().CatalogueLock);
            for (std::size_t i = 0; i < 3; ++i)
                Link().CatalogueEntries[i] = { Tags[i], 100 };
            // Slot 3 lies past CatalogueCount, so the tests can check that deletion never writes
            // beyond the counted entries.
            Link().CatalogueEntries[3] = { 0x7E, 1 };
            Link().CatalogueCount = 3;
        }
        // The microscope holds its own copy of the same three pictures, so one deletion leaves it
        // two.
        AddMicroscope().SetPictures(stored);
        OpenMicroscopePort();
        Link().DeviceMemoryFull = true;
    }

    bool WorkingFileExists(std::uint32_t tag)
    {
        return std::filesystem::exists(Pictures().WorkingPictureFile(tag).toStdString());
    }

    std::vector<std::int32_t> PictureListNumbers()
    {
        std::vector<std::int32_t> numbers;
        for (int i = 0; i < Pictures().PictureList.GetCount(); ++i)
            numbers.push_back(Pictures().PictureList.NumberAt(i));
        return numbers;
    }

    // Reads all four slots rather than CatalogueCount of them, so that the leftover in slot 3
    // shows up in the expectations.
    std::vector<std::uint32_t> CatalogueTags()
    {
        std::lock_guard guard(Link().CatalogueLock);
        std::vector<std::uint32_t> tags;
        for (std::size_t i = 0; i < 4; ++i)
            tags.push_back(Link().CatalogueEntries[i].Tag);
        return tags;
    }
};

TEST_F(DeletionTest, SelectedPictureGoesFromTheDeviceAndFromEveryCopy)
{
    // Row 1 holds Tags[1], 0x0A000007.
    bridge.SelectRow(1);
    // A question text that prints the tag, so the box text shows which picture was asked about:
    // %08X of 0x0A000007 gives "0A000007".
    Messages[0][Slot(TMessage::DeleteOneQuestion)] = QStringLiteral("Delete %08X?");

    RunToEnd(CMD_DELETE_PICTURE);

    EXPECT_EQ(bridge.Calls(),
        (std::vector<std::string> {
            "SelectedRow", "Box Message 87 0x40041 Delete 0A000007?", "DeleteRow 1" }));
    EXPECT_EQ(FramesReceived(MSG_DELETE_PICTURE), std::vector<Bytes>(3, DeleteFrame(Tags[1])));
    EXPECT_EQ(ReceivedSoFar().size(), 3u);
    EXPECT_EQ(Microscope().Pictures().size(), 2u);
    EXPECT_EQ(PictureListNumbers(), (std::vector<std::int32_t> { 0x0A000005, 0x20000009 }));
    // Entry 1 takes what entry 2 held; the rest and the count stay.
    EXPECT_EQ(CatalogueTags(), (std::vector<std::uint32_t> { Tags[0], Tags[2], Tags[2], 0x7E }));
    EXPECT_EQ(Link().CatalogueCount.load(), 3);
    EXPECT_TRUE(WorkingFileExists(Tags[0]));
    EXPECT_FALSE(WorkingFileExists(Tags[1]));
    EXPECT_TRUE(WorkingFileExists(Tags[2]));
    EXPECT_FALSE(Link().DeviceMemoryFull.load());
}

TEST_F(DeletionTest, LastRowAndAMissingWorkingFile)
{
    // The last row, with its working file already gone, so the deletion must go on without that
    // file; the catalogue keeps its contents because no later entry moves up.
    bridge.SelectRow(2);
    std::filesystem::remove(Pictures().WorkingPictureFile(Tags[2]).toStdString());
    RunToEnd(CMD_DELETE_PICTURE);
    EXPECT_EQ(FramesReceived(MSG_DELETE_PICTURE), std::vector<Bytes>(3, DeleteFrame(Tags[2])));
    EXPECT_EQ(PictureListNumbers(), (std::vector<std::int32_t> { 0x0A000005, 0x0A000007 }));
    EXPECT_EQ(CatalogueTags(), (std::vector<std::uint32_t> { Tags[0], Tags[1], Tags[2], 0x7E }));
    EXPECT_EQ(bridge.Calls().back(), "DeleteRow 2");
}

// With the first row selected the working files go too: the design kept them then.
TEST_F(DeletionTest, DeleteAllSendsOneFrameAndClearsEveryCopyWhateverTheSelection)
{
    for (const int selected : { -1, 0, 2 }) {
        SCOPED_TRACE(testing::Message() << "selected row " << selected);
        bridge.SelectRow(selected);
        bridge.ForgetCalls();
        for (const std::uint32_t tag : Tags)
            std::ofstream(Pictures().WorkingPictureFile(tag).toStdString()) << "BM";
        Pictures().PictureList.Clear();
        for (const std::uint32_t tag : Tags)
            Pictures().PictureList.Append(std::int32_t(tag), Sequence(100));
        Link().DeviceMemoryFull = true;
        // Counts the frames from earlier passes, so each pass expects exactly one more.
        const std::size_t framesBefore = ReceivedSoFar().size();

        RunToEnd(CMD_DELETE_ALL);

        EXPECT_EQ(bridge.Calls(),
            (std::vector<std::string> { "Box Message 87 0x40041 Message 10", "ClearRows" }));
        const std::vector<HOST_MESSAGE> received = ReceivedSoFar();
        ASSERT_EQ(received.size(), framesBefore + 1);
        // Delete-all is a single four-byte frame with no tag.
        EXPECT_EQ(FrameBytes(received.back()), (Bytes { 0xF8, 0x24, 0x00, 0x00 }));
        EXPECT_EQ(Pictures().PictureList.GetCount(), 0);
        for (const std::uint32_t tag : Tags)
            EXPECT_FALSE(WorkingFileExists(tag)) << std::hex << tag;
        EXPECT_FALSE(Link().DeviceMemoryFull.load());
        // The catalogue stays until the next download.
        EXPECT_EQ(
            CatalogueTags(), (std::vector<std::uint32_t> { Tags[0], Tags[1], Tags[2], 0x7E }));
    }
    EXPECT_TRUE(Microscope().Pictures().empty());
}

// Declining either question, or having no row selected, leaves the wire silent and every copy
// as it was.
TEST_F(DeletionTest, NothingHappensWithoutConfirmationOrSelection)
{
    // Calls holds the exact calls the bridge should see, in order.
    struct DECLINE_CASE {
        const char* Name;
        std::uint16_t Code;
        int Selected;
        std::vector<std::string> Calls;
    } const cases[] = {
        { "one picture, cancelled", CMD_DELETE_PICTURE, 0,
            { "SelectedRow", "Box Message 87 0x40041 Message 13" } },
        { "one picture, nothing selected", CMD_DELETE_PICTURE, -1, { "SelectedRow" } },
        { "a row past the list", CMD_DELETE_PICTURE, 3, { "SelectedRow" } },
        { "all pictures, cancelled", CMD_DELETE_ALL, 1, { "Box Message 87 0x40041 Message 10" } },
    };
    for (const DECLINE_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        bridge.ForgetCalls();
        bridge.SelectRow(c.Selected);
        // Every box is answered Cancel; when no box is shown the answer goes unused. Row 3 is past
        // the three rows, so only SelectedRow is called.
        bridge.AnswerBoxes({ IDCANCEL });
        RunToEnd(c.Code);
        EXPECT_EQ(bridge.Calls(), c.Calls);
        // No case sends anything, so each case starts from the state SetUp left.
        EXPECT_TRUE(ReceivedSoFar().empty());
        EXPECT_EQ(Pictures().PictureList.GetCount(), 3);
        for (const std::uint32_t tag : Tags)
            EXPECT_TRUE(WorkingFileExists(tag)) << std::hex << tag;
        EXPECT_TRUE(Link().DeviceMemoryFull.load());
    }
}

} // namespace
