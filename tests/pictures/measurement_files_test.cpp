// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements kept with a saved picture: the JSON file beside it read back (and hostile ones
// refused), and a TIFF's ImageJ overlay read back as ImageJ reads it: the metadata tags' header
// and entries, then each ROI decoded as ImageJ's RoiDecoder does. The shapes measured on the view
// land on the device's own pixels and measure the same there; drawn in, they show on the picture.
#include <bit>
#include <cmath>
#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include "link/protocol.h"
#include "picture_test_support.h"
#include "pictures/calibration.h"
#include "pictures/measurement_drawing.h"
#include "pictures/measurement_files.h"
#include "pictures/picture_saving.h"
#include "pictures/working_file.h"

namespace {

// 2026-12-13T09:20:00Z.
constexpr std::int64_t CalibratedAt = 1797153600;

// One of each kind, on the 320 x 240 view, away from the picture's edges.
std::vector<MEASUREMENT> OneOfEach()
{
    // The order matters to the overlay test, whose expected ROI types follow it one for one. The
    // rectangle's corners are given bottom-left first, so the saved box must be normalised to
    // (180, 20) and (220, 60). The halves and quarters in the line and polyline are exact in
    // binary, so they survive a round trip unchanged and show any whole-pixel rounding. The
    // counter's trailing 2 is its colour.
    return {
        { TMeasureTool::Line, { { 20, 200 }, { 170, 200.5 } } },
        { TMeasureTool::Polyline, { { 10, 10 }, { 60, 12.25 }, { 80, 70 } } },
        { TMeasureTool::Angle, { { 200, 100 }, { 150, 100 }, { 150, 50 } } },
        { TMeasureTool::CircleThreePoints, { { 100, 80 }, { 140, 120 }, { 100, 160 } } },
        { TMeasureTool::CircleCentreRadius, { { 250, 180 }, { 270, 180 } } },
        { TMeasureTool::Rectangle, { { 220, 20 }, { 180, 60 } } },
        { TMeasureTool::Polygon, { { 30, 100 }, { 70, 110 }, { 50, 150 }, { 25, 140 } } },
        { TMeasureTool::Counter, { { 300, 10 }, { 305, 20 }, { 310, 30 } }, 2 },
    };
}

TEST(MeasurementSidecarTest, WrittenAndReadBackWhole)
{
    // The name holds a comma, quotes and a non-ASCII letter, so the JSON writer's escaping is
    // exercised as well.
    const PICTURE_MEASUREMENTS written { QStringLiteral("slide, 1 \"µ\".tif"),
        { 0.00431, TScaleSource::Calibrated, CalibratedAt }, OneOfEach() };
    const QByteArray json = MeasurementSidecar(written, QSize(320, 240));

    // On failure Results is empty and Problem says why; it is streamed out so a failed assertion
    // shows the reason.
    const SIDECAR_READ read = ReadMeasurementSidecar(json);
    ASSERT_TRUE(read.Results) << read.Problem.toStdString();
    EXPECT_EQ(read.PictureSize, QSize(320, 240));
    EXPECT_EQ(read.Results->Picture, written.Picture);
    EXPECT_EQ(read.Results->Scale, written.Scale);
    // The whole vector is compared, so tool, every coordinate and the counter's colour must come
    // back exactly.
    EXPECT_EQ(read.Results->Measurements, written.Measurements);

    // The values the file states are the program's, in millimetres and degrees.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    // The calibration time is stated as UTC text built from the seconds value, not as the raw
    // integer.
    EXPECT_EQ(root.value("scale").toObject().value("calibrated").toString(),
        QStringLiteral("2026-12-13T09:20:00Z"));
    const QJsonArray entries = root.value("measurements").toArray();
    ASSERT_EQ(entries.size(), qsizetype(written.Measurements.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject entry = entries[i].toObject();
        // Entries are numbered from 1, in the order of the measurements.
        EXPECT_EQ(entry.value("number").toInt(), i + 1);
        // The values are computed here, independently, so the file must state exactly what
        // MeasuredValues gives for each shape at that scale.
        const std::vector<MEASURED_VALUE> values
            = MeasuredValues(written.Measurements[std::size_t(i)], written.Scale);
        const QJsonArray stated = entry.value("values").toArray();
        ASSERT_EQ(stated.size(), qsizetype(values.size()));
        for (qsizetype v = 0; v < stated.size(); ++v) {
            const QJsonObject value = stated[v].toObject();
            // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the writer must keep
            // the doubles at close to full precision.
            EXPECT_DOUBLE_EQ(value.value("value").toDouble(), values[std::size_t(v)].Value);
            EXPECT_DOUBLE_EQ(
                value.value("uncertainty").toDouble(), values[std::size_t(v)].Uncertainty);
        }
    }
    // Entry 0 is the line, so its unit is a length; entry 2 is the angle; entry 7 is the counter
    // with colour 2.
    EXPECT_EQ(entries[0].toObject().value("values")[0].toObject().value("unit").toString(),
        QStringLiteral("mm"));
    EXPECT_EQ(entries[2].toObject().value("values")[0].toObject().value("unit").toString(),
        QStringLiteral("deg"));
    EXPECT_EQ(entries[7].toObject().value("colour").toInt(), 2);

    // Without a scale: pixels, and no millimetres made up.
    const QByteArray unscaled
        = MeasurementSidecar({ QStringLiteral("x.png"), {}, OneOfEach() }, QSize(320, 240));
    // An empty scale reads back as not known, and the key for millimetres is left out instead of
    // being written as zero.
    const SIDECAR_READ readUnscaled = ReadMeasurementSidecar(unscaled);
    ASSERT_TRUE(readUnscaled.Results);
    EXPECT_FALSE(readUnscaled.Results->Scale.Known());
    EXPECT_FALSE(QJsonDocument::fromJson(unscaled)["scale"].toObject().contains(
        QStringLiteral("millimetresPerPixel")));
}

TEST(MeasurementSidecarTest, HostileFilesAreRefusedWhole)
{
    const QByteArray good
        = MeasurementSidecar({ QStringLiteral("a.tif"), { 0.01 }, OneOfEach() }, QSize(320, 240));
    // Each case is the good file with exactly one change, so each refusal can be laid to that
    // change alone.
    const auto edited = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject root = QJsonDocument::fromJson(good).object();
        edit(root);
        return QJsonDocument(root).toJson();
    };
    // Appends one bad measurement after the valid ones, so the refusal must drop the whole file
    // and not keep the good entries.
    const auto withMeasurement = [&](const QJsonObject& measurement) {
        return edited([&](QJsonObject& root) {
            QJsonArray list = root["measurements"].toArray();
            list.append(measurement);
            root["measurements"] = list;
        });
    };
    QByteArray huge = good;
    // Trailing spaces keep the JSON parseable, so only the size limit can refuse this case.
    huge.append(QByteArray(int(MaxSidecarSize), ' '));
    const struct {
        const char* Name;
        QByteArray Json;
    } cases[] = {
        { "garbage", QByteArray("\x89PNG\r\n\x1a\n", 8) },
        { "a JSON array", "[1, 2, 3]" },
        { "huge", huge },
        { "another format", edited([](QJsonObject& r) { r["format"] = "something-else"; }) },
        { "a later version", edited([](QJsonObject& r) { r["version"] = 2; }) },
        { "no picture size", edited([](QJsonObject& r) { r.remove("width"); }) },
        { "a picture of no size", edited([](QJsonObject& r) { r["height"] = 0; }) },
        { "a scale of nothing", edited([](QJsonObject& r) {
             // A nominal scale with no millimetres per pixel.
             r["scale"] = QJsonObject { { "source", "nominal" } };
         }) },
        { "a calibration of no time", edited([](QJsonObject& r) {
             // A calibrated scale with no time of calibration.
             r["scale"] = QJsonObject { { "source", "calibrated" }, { "millimetresPerPixel", 1 } };
         }) },
        { "an unknown tool",
            withMeasurement(
                { { "tool", "ruler" }, { "points", QJsonArray { QJsonArray { 1, 1 } } } }) },
        { "a line of one point",
            withMeasurement(
                { { "tool", "line" }, { "points", QJsonArray { QJsonArray { 1, 1 } } } }) },
        { "a point outside the picture",
            withMeasurement({ { "tool", "line" },
                { "points", QJsonArray { QJsonArray { 1, 1 }, QJsonArray { 321, 1 } } } }) },
        { "a point that is no pair",
            withMeasurement({ { "tool", "line" },
                { "points", QJsonArray { QJsonArray { 1, 1 }, QJsonArray { 2, "3" } } } }) },
        { "a counter of no colour",
            withMeasurement(
                { { "tool", "counter" }, { "points", QJsonArray { QJsonArray { 1, 1 } } } }) },
    };
    // Every case must yield no results and a stated problem; nothing is kept from a partly valid
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const SIDECAR_READ read = ReadMeasurementSidecar(c.Json);
        EXPECT_FALSE(read.Results);
        EXPECT_FALSE(read.Problem.isEmpty());
    }
}

// ImageJ's metadata tags of a TIFF file: the byte counts and the bytes.
struct TIFF_RELEASE {
    // The deleter lets unique_ptr close the TIFF on every return path of ReadImageJMetadata.
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Info collects the text of every info entry, and Overlay holds one byte vector per overlay ROI.
// Read is set only when the counts and the bytes are used up exactly.
struct IMAGEJ_METADATA {
    QString Info;
    std::vector<std::vector<std::uint8_t>> Overlay;
    bool Read = false;
};

// Reads four bytes, most significant first; the caller keeps the four bytes in range.
std::uint32_t BigEndian32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8
        | at[3];
}

// As ImageJ's TiffDecoder reads them: the first count is the header's size; the header is
// "IJIJ" and a (type, count) pair per kind of entry; the entries follow in that order.
IMAGEJ_METADATA ReadImageJMetadata(const QString& path)
{
    // libtiff does not know these private tags until they are merged in. With TIFF_VARIABLE2 and
    // passcount set, TIFFGetField hands back a 32-bit count followed by a pointer.
    static const TIFFFieldInfo fields[] = {
        { 50838, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_LONG, FIELD_CUSTOM, 1, 1,
            const_cast<char*>("IJMetadataByteCounts") },
        { 50839, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1,
            const_cast<char*>("IJMetadata") },
    };
    IMAGEJ_METADATA metadata;
    const std::unique_ptr<TIFF, TIFF_RELEASE> tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"));
    // The entries are decoded with BigEndian32, so a file in the other byte order is left unread.
    if (!tiff || !TIFFIsBigEndian(tiff.get()))
        return metadata;
    TIFFMergeFieldInfo(tiff.get(), fields, 2);
    std::uint32_t countsLength = 0, bytesLength = 0;
    const std::uint32_t* counts = nullptr;
    const std::uint8_t* bytes = nullptr;
    // Both tags are needed, along with at least two counts: the header's count and one entry's.
    if (TIFFGetField(tiff.get(), 50838, &countsLength, &counts) != 1
        || TIFFGetField(tiff.get(), 50839, &bytesLength, &bytes) != 1 || countsLength < 2)
        return metadata;
    // The header is 4 bytes plus 8 per kind of entry. A header of 20 gives (20 - 4) / 8 = 2 kinds;
    // anything under 12 holds no kind at all.
    const std::uint32_t header = counts[0];
    if (header < 12 || (header - 4) % 8 != 0 || BigEndian32(bytes) != 0x494A494A)
        return metadata;
    // Entries start right after the header. Entry 1 is the first entry's count, because counts[0]
    // is the header's.
    std::size_t at = header;
    std::uint32_t entry = 1;
    for (std::uint32_t type = 0; type < (header - 4) / 8; ++type) {
        const std::uint32_t kind = BigEndian32(bytes + 4 + 8 * type);
        const std::uint32_t count = BigEndian32(bytes + 8 + 8 * type);
        // Each kind takes the next count values from counts, in header order.
        for (std::uint32_t i = 0; i < count; ++i, ++entry) {
            // An entry that runs past either tag ends the read, with Read left false.
            if (entry >= countsLength || at + counts[entry] > bytesLength)
                return metadata;
            // Info text is UTF-16 stored high byte first; an odd trailing byte is dropped.
            if (kind == 0x696E666F) { // "info"
                for (std::size_t c = at; c + 1 < at + counts[entry]; c += 2)
                    metadata.Info += QChar(char16_t(bytes[c] << 8 | bytes[c + 1]));
            } else if (kind == 0x6F766572) { // "over"
                // The overlay bytes are copied out, because the tag's buffer belongs to the TIFF
                // handle, which closes on return.
                metadata.Overlay.emplace_back(bytes + at, bytes + at + counts[entry]);
            }
            // Kinds other than info and overlay are skipped, but their bytes still advance the
            // position.
            at += counts[entry];
        }
    }
    // A leftover count or leftover bytes mean the header and the data disagree, so Read stays
    // false.
    metadata.Read = entry == countsLength && at == bytesLength;
    return metadata;
}

// An ImageJ ROI decoded as ImageJ's RoiDecoder reads one (version 228).
struct DECODED_ROI {
    int Version = 0;
    // The value -1 marks an ROI that was never decoded; PointType and PointSize keep -1 unless the
    // point fields are read.
    int Type = -1;
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
    int Options = 0;
    std::vector<QPointF> Points; // polygon-like types and points
    QLineF Line; // type 3
    QRectF Box; // rectangle and oval
    QRgb Stroke = 0;
    int PointType = -1;
    int PointSize = -1;
    QString Name;
};

DECODED_ROI DecodeRoi(const std::vector<std::uint8_t>& data)
{
    DECODED_ROI roi;
    // Reads past the end give 0, so short data decodes to zeros without reading out of bounds.
    const auto byte = [&](std::size_t at) { return at < data.size() ? int(data[at]) : 0; };
    const auto shortAt = [&](std::size_t at) {
        const int n = std::int16_t(std::uint16_t(byte(at) << 8 | byte(at + 1)));
        // For example, bytes C0 00 read as -16384 and turn into 49152, while -1 stays -1.
        return n < -5000 ? (byte(at) << 8) + byte(at + 1) : n; // ImageJ's unsigned rule
    };
    const auto intAt = [&](std::size_t at) {
        return std::int32_t(std::uint32_t(byte(at)) << 24 | std::uint32_t(byte(at + 1)) << 16
            | std::uint32_t(byte(at + 2)) << 8 | std::uint32_t(byte(at + 3)));
    };
    // Reinterprets the four big-endian bytes as an IEEE single-precision float.
    const auto floatAt
        = [&](std::size_t at) { return double(std::bit_cast<float>(std::uint32_t(intAt(at)))); };
    // Without the magic bytes, Version stays 0 and Type stays -1.
    if (byte(0) != 'I' || byte(1) != 'o')
        return roi;
    roi.Version = shortAt(4);
    roi.Type = byte(6);
    roi.Top = shortAt(8);
    roi.Left = shortAt(10);
    roi.Bottom = shortAt(12);
    roi.Right = shortAt(14);
    const int n = shortAt(16);
    roi.Options = shortAt(50);
    roi.Stroke = QRgb(intAt(40));
    // Sub-pixel coordinates count only when the options' 128 bit is set and the version is 222 or
    // later.
    const bool subPixel = (roi.Options & 128) != 0 && roi.Version >= 222;
    switch (roi.Type) {
    case 1: // rect
    case 2: // oval
        // Float bounds for rectangles and ovals need version 223; otherwise the whole-pixel bounds
        // make the box.
        if (roi.Version >= 223 && subPixel)
            roi.Box = QRectF(floatAt(18), floatAt(22), floatAt(26), floatAt(30));
        else
            roi.Box = QRectF(roi.Left, roi.Top, roi.Right - roi.Left, roi.Bottom - roi.Top);
        break;
    case 3: // line
        // A line's end points are floats x1, y1, x2, y2, whatever the options say.
        roi.Line = QLineF(floatAt(18), floatAt(22), floatAt(26), floatAt(30));
        break;
    default:
        for (int i = 0; i < n; ++i) {
            if (subPixel)
                roi.Points.emplace_back(floatAt(64 + 4 * std::size_t(n) + 4 * std::size_t(i)),
                    floatAt(64 + 8 * std::size_t(n) + 4 * std::size_t(i)));
            else
                roi.Points.emplace_back(roi.Left + std::max(0, shortAt(64 + 2 * std::size_t(i))),
                    roi.Top + std::max(0, shortAt(64 + 2 * std::size_t(n + i))));
        }
        // The point type and size are read only for type 10, from version 226 on.
        if (roi.Type == 10 && roi.Version >= 226) {
            roi.PointType = byte(52);
            roi.PointSize = shortAt(34);
        }
        break;
    }
    const int header2 = intAt(60);
    // The second header's offset is at 60. The name's offset and its length in UTF-16 units sit 16
    // and 20 bytes into it, and each must lie inside the data before it is used.
    if (header2 > 0 && std::size_t(header2) + 36 <= data.size()) {
        const int offset = intAt(std::size_t(header2) + 16);
        const int length = intAt(std::size_t(header2) + 20);
        if (offset > 0 && length > 0
            && std::size_t(offset) + 2 * std::size_t(length) <= data.size())
            for (int i = 0; i < length; ++i)
                roi.Name += QChar(char16_t(shortAt(std::size_t(offset) + 2 * std::size_t(i))));
    }
    return roi;
}

class SavedMeasurementsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The device's picture, 640 x 480, as JPEG bytes.
        device_ = JpegOf(QuadrantPicture(640, 480));
        measurements_ = OneOfEach();
    }
    QString Target(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }

    // A stored 640 x 480 picture of zoom code 0x05, measured on the view.
    PICTURE_TO_SAVE Picture() const
    {
        // The view's file path comes from WorkingPictureFile with 0x11, the same call the overlay
        // test uses to write its flat view.
        PICTURE_TO_SAVE picture { device_, 0x05000011, WorkingPictureFile(folder_.path(), 0x11), std::nullopt };
        // The points are in the 320 x 240 view's coordinates.
        picture.Measurements = measurements_;
        return picture;
    }

    QTemporaryDir folder_;
    std::vector<std::uint8_t> device_;
    std::vector<MEASUREMENT> measurements_;
};

TEST_F(SavedMeasurementsTest, ATiffCarriesTheShapesAsImageJsOverlayOnTheDevicesPixels)
{
    const QString target = Target("measured.tif");
    // The original rendition saves the device's own 640 x 480 pixels, so the shapes must be moved
    // onto them.
    SavePicture(Picture(), target, TPictureFormat::Tiff, TSavedRendition::Original, 90);

    // Measured on the view, kept on the device's own pixels: the view is the 640 x 480 picture
    // halved into 320 x 240, then enlarged by step 5's digital zoom to 500 x 375 at (-90, -67).
    const auto onDevice = [](QPointF shown) {
        // For example, view (0, 0) lands on (90 x 1.28, 67 x 1.28) = (115.2, 85.76), since 640 /
        // 500 = 480 / 375 = 1.28.
        return QPointF((shown.x() + 90) * 640 / 500, (shown.y() + 67) * 480 / 375);
    };
    const PICTURE_SCALE deviceScale = PictureScale(0x05, QSize(640, 480), TPictureShown::Original);

    const IMAGEJ_METADATA metadata = ReadImageJMetadata(target);
    ASSERT_TRUE(metadata.Read);
    EXPECT_TRUE(metadata.Info.startsWith(QStringLiteral("Loupex microscope picture: ")))
        << metadata.Info.toStdString();
    ASSERT_EQ(metadata.Overlay.size(), measurements_.size());
    // The ImageJ ROI type expected for each entry of OneOfEach, in its order: both circles are
    // ovals (2) and the rectangle is a rect (1).
    const int types[] = { 3, 5, 9, 2, 2, 1, 0, 10 };
    for (std::size_t i = 0; i < measurements_.size(); ++i) {
        SCOPED_TRACE(i);
        const DECODED_ROI roi = DecodeRoi(metadata.Overlay[i]);
        EXPECT_EQ(roi.Version, 228);
        EXPECT_EQ(roi.Type, types[i]);
        MEASUREMENT expected = measurements_[i];
        for (QPointF& point : expected.Points)
            point = onDevice(point);
        // The ROI's name must be the label the program gives the shape on the device's pixels at
        // the device's scale.
        EXPECT_EQ(roi.Name, MeasurementLabel(int(i) + 1, expected, deviceScale));
        // The coordinates are stored as single-precision floats, so they are compared to within a
        // thousandth of a pixel.
        const auto near = [](QPointF a, QPointF b) {
            return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3;
        };
        switch (expected.Tool) {
        case TMeasureTool::Line:
            EXPECT_TRUE(near(roi.Line.p1(), expected.Points[0]));
            EXPECT_TRUE(near(roi.Line.p2(), expected.Points[1]));
            break;
        case TMeasureTool::Rectangle:
            // The rectangle is stored normalised, whichever order its corners were drawn in.
            EXPECT_TRUE(near(roi.Box.topLeft(), QPointF(onDevice({ 180, 20 }))));
            EXPECT_TRUE(near(roi.Box.bottomRight(), QPointF(onDevice({ 220, 60 }))));
            break;
        case TMeasureTool::CircleThreePoints:
        case TMeasureTool::CircleCentreRadius: {
            // A circle is stored as an oval whose box is centred on the circle and measures one
            // diameter on each side.
            const CIRCLE circle = *MeasuredCircle(expected);
            EXPECT_TRUE(near(roi.Box.center(), circle.Centre));
            EXPECT_NEAR(roi.Box.width(), 2 * circle.Radius, 1e-3);
            EXPECT_NEAR(roi.Box.height(), 2 * circle.Radius, 1e-3);
            break;
        }
        default:
            // Polygon-like shapes and the counter's marks are compared point by point, in their
            // order.
            ASSERT_EQ(roi.Points.size(), expected.Points.size());
            for (std::size_t p = 0; p < expected.Points.size(); ++p)
                EXPECT_TRUE(near(roi.Points[p], expected.Points[p])) << p;
            break;
        }
        // The whole-pixel bounds ImageJ falls back on hold the shape.
        EXPECT_LE(roi.Left, roi.Right);
        EXPECT_LE(roi.Top, roi.Bottom);
    }
    const DECODED_ROI counter = DecodeRoi(metadata.Overlay.back());
    // The counter keeps its colour as the ROI's stroke.
    EXPECT_EQ(counter.Stroke, CounterColour(2).rgba());
    EXPECT_EQ(counter.PointType, 1);
    EXPECT_EQ(counter.PointSize, 2);

    // The file beside it holds the same shapes and their values, which are the view's.
    const std::vector<std::uint8_t> json = FileBytes(MeasurementSidecarPath(target));
    const SIDECAR_READ sidecar = ReadMeasurementSidecar(QByteArrayView(json));
    ASSERT_TRUE(sidecar.Results) << sidecar.Problem.toStdString();
    EXPECT_EQ(sidecar.PictureSize, QSize(640, 480));
    // Only the file name is stated, not the folder.
    EXPECT_EQ(sidecar.Results->Picture, QStringLiteral("measured.tif"));
    EXPECT_EQ(sidecar.Results->Scale, deviceScale);
    const PICTURE_SCALE viewScale = PictureScale(0x05, device_, TPictureShown::Stored);
    ASSERT_EQ(sidecar.Results->Measurements.size(), measurements_.size());
    for (std::size_t i = 0; i < measurements_.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<MEASURED_VALUE> inFile
            = MeasuredValues(sidecar.Results->Measurements[i], deviceScale);
        const std::vector<MEASURED_VALUE> onView = MeasuredValues(measurements_[i], viewScale);
        ASSERT_EQ(inFile.size(), onView.size());
        for (std::size_t v = 0; v < inFile.size(); ++v)
            EXPECT_NEAR(inFile[v].Value, onView[v].Value, 1e-9 * std::max(1.0, onView[v].Value));
    }
}

TEST_F(SavedMeasurementsTest, APictureWithoutMeasurementsHasNoOverlayAndNoFileBeside)
{
    PICTURE_TO_SAVE picture = Picture();
    picture.Measurements = {};
    const QString target = Target("plain.tif");
    SavePicture(picture, target, TPictureFormat::Tiff, TSavedRendition::Original, 90);
    const IMAGEJ_METADATA metadata = ReadImageJMetadata(target);
    // The metadata must still read back whole, with no overlay entries in it.
    ASSERT_TRUE(metadata.Read);
    EXPECT_TRUE(metadata.Overlay.empty());
    // No measurements means no JSON file is written beside the picture.
    EXPECT_FALSE(QFile::exists(MeasurementSidecarPath(target)));
}

TEST_F(SavedMeasurementsTest, SavedWithOverlaysTheShapesAreDrawnInAndKeptOnTheViewsPixels)
{
    // The view of the stored picture: one flat colour, so the drawn shapes stand out.
    ASSERT_TRUE(FilledPicture(320, 240, QColor(40, 40, 40)).save(WorkingPictureFile(folder_.path(), 0x11), "BMP"));
    TCalibrations calibrations;
    ASSERT_TRUE(
        calibrations.Set(0x05, { 200, QDateTime::fromSecsSinceEpoch(CalibratedAt, Qt::UTC) }));
    PICTURE_TO_SAVE picture = Picture();
    // With calibrations given, the scale saved for zoom code 0x05 is the calibrated one.
    picture.Calibrations = &calibrations;
    const QString target = Target("burned.png");
    // This rendition saves the view as shown, at 320 x 240, with the shapes drawn on it.
    SavePicture(picture, target, TPictureFormat::Png, TSavedRendition::AsShownWithOverlays, 90);

    const QImage saved(target, "PNG");
    ASSERT_EQ(saved.size(), QSize(320, 240));
    // The line from (20, 200) to (170, 200.5), in the shapes' yellow, halfway along.
    EXPECT_TRUE(Near(saved.pixel(95, 200), QColor(255, 230, 0), 40));
    // The counter's marks in its colour.
    EXPECT_TRUE(Near(saved.pixel(310, 30), CounterColour(2), 40));
    // Away from every shape and label, the picture as it was.
    EXPECT_TRUE(Near(saved.pixel(10, 175), QColor(40, 40, 40), 4));

    const std::vector<std::uint8_t> json = FileBytes(MeasurementSidecarPath(target));
    const SIDECAR_READ sidecar = ReadMeasurementSidecar(QByteArrayView(json));
    ASSERT_TRUE(sidecar.Results) << sidecar.Problem.toStdString();
    EXPECT_EQ(sidecar.PictureSize, QSize(320, 240));
    // Unlike the TIFF, the shapes stay in the view's coordinates, unchanged.
    EXPECT_EQ(sidecar.Results->Measurements, measurements_);
    EXPECT_TRUE(sidecar.Results->Scale.Calibrated());
    EXPECT_EQ(
        sidecar.Results->Scale, PictureScale(0x05, device_, TPictureShown::Stored, calibrations));
}

} // namespace
