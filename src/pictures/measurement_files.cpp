// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/measurement_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "pictures/measurement_drawing.h"

namespace {

// The reader refuses any version other than exactly this one.
constexpr int SidecarVersion = 1;
const QString SidecarFormat = QStringLiteral("loupex-measurements");

struct TOOL_NAME {
    TMeasureTool Tool;
    const char* Name;
};
// ToolName and ToolOfName search this table in both directions; these names are what the file
// stores.
constexpr std::array<TOOL_NAME, MeasureToolCount> ToolNames = { {
    { TMeasureTool::Line, "line" },
    { TMeasureTool::Polyline, "polyline" },
    { TMeasureTool::Angle, "angle" },
    { TMeasureTool::CircleThreePoints, "circle-3-points" },
    { TMeasureTool::CircleCentreRadius, "circle-centre-radius" },
    { TMeasureTool::Rectangle, "rectangle" },
    { TMeasureTool::Polygon, "polygon" },
    { TMeasureTool::Counter, "counter" },
} };

// Indexed by the TQuantity value, so the order must follow that enum.
constexpr std::array<const char*, QuantityCount> QuantityNames
    = { "length", "angle", "diameter", "area", "perimeter", "count" };

QString ToolName(TMeasureTool tool)
{
    for (const TOOL_NAME& name : ToolNames)
        if (name.Tool == tool)
            return QLatin1String(name.Name);
    // A tool missing from the table gets no name, and the reader would refuse it as unknown.
    return {};
}

std::optional<TMeasureTool> ToolOfName(const QString& text)
{
    for (const TOOL_NAME& name : ToolNames)
        if (text == QLatin1String(name.Name))
            return name.Tool;
    return std::nullopt;
}

// The file's unit: millimetres and their squares, never micrometres, so a script needs no table.
QString FileUnit(const MEASURED_VALUE& value)
{
    switch (value.Quantity) {
    case TQuantity::Length:
    case TQuantity::Diameter:
    case TQuantity::Perimeter:
        return value.InPixels ? QStringLiteral("px") : QStringLiteral("mm");
    case TQuantity::Area:
        return value.InPixels ? QStringLiteral("px2") : QStringLiteral("mm2");
    case TQuantity::Angle:
        return QStringLiteral("deg");
    case TQuantity::Count:
        // A count has no unit.
        break;
    }
    return {};
}

QString ScaleSourceName(const PICTURE_SCALE& scale)
{
    if (!scale.Known())
        return QStringLiteral("unknown");
    // The reader accepts exactly these three sources.
    return scale.Calibrated() ? QStringLiteral("calibrated") : QStringLiteral("nominal");
}

// Fails with a reason, for the reader's early returns.
SIDECAR_READ Refused(const QString& problem)
{
    // Every other field of SIDECAR_READ keeps its default.
    SIDECAR_READ read;
    read.Problem = problem;
    return read;
}

// ImageJ's ROI: a 64-byte header, the coordinates, a second 64-byte header and the name, all
// big-endian. Offsets as ImageJ's RoiDecoder names them.
namespace roi {
constexpr int Version = 228;
constexpr int HeaderSize = 64;
constexpr int Header2Size = 64;
constexpr std::size_t VersionOffset = 4, Type = 6, Top = 8, Left = 10, Bottom = 12, Right = 14,
                      NCoordinates = 16, X1 = 18, Y1 = 22, X2 = 26, Y2 = 30, StrokeWidth = 34,
                      StrokeColor = 40, Options = 50, PointType = 52, Header2Offset = 60,
                      Coordinates = 64;
// Within the second header.
constexpr std::size_t NameOffset = 16, NameLength = 20, OverlayLabelColor = 24,
                      OverlayFontSize = 28;
// Types.
constexpr std::uint8_t Polygon = 0, Rect = 1, Oval = 2, Line = 3, Polyline = 5, Angle = 9,
                       Point = 10;
// Options.
constexpr std::uint16_t OverlayLabels = 8, OverlayNames = 16, OverlayBackgrounds = 32,
                        SubPixelResolution = 128;
constexpr std::uint8_t CrosshairPoint = 1;
constexpr std::uint16_t MediumPointSize = 2; // an index into ImageJ's point sizes
// ImageJ reads a short below -5000 as unsigned: coordinates must stay above it.
constexpr double LowestCoordinate = -5000, HighestCoordinate = 32767;

// Builds one ROI in a zeroed buffer of fixed size, so every field left unwritten reads as zero.
// Multi-byte values go most significant byte first.
class TWriter {
public:
    explicit TWriter(std::size_t size)
        : bytes_(size, 0)
    {
    }
    void Byte(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
    void Short(std::size_t at, int value)
    {
        // The cast to 16 bits writes a negative value in two's complement, so -3 becomes 0xFF
        // 0xFD.
        bytes_[at] = std::uint8_t(std::uint16_t(value) >> 8);
        bytes_[at + 1] = std::uint8_t(value);
    }
    void Int(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    }
    void Float(std::size_t at, double value)
    {
        // The value is narrowed to a single-precision float and its IEEE bits are written as a
        // big-endian int.
        Int(at, std::bit_cast<std::uint32_t>(float(value)));
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};
} // namespace roi

} // namespace

QString MeasurementSidecarPath(const QString& pictureFile)
{
    // For example, "a.png" gets "a.png.measurements.json" beside it.
    return pictureFile + QStringLiteral(".measurements.json");
}

QByteArray MeasurementSidecar(const PICTURE_MEASUREMENTS& results, QSize pictureSize)
{
    QJsonObject scale { { QStringLiteral("source"), ScaleSourceName(results.Scale) } };
    if (results.Scale.Known())
        scale.insert(QStringLiteral("millimetresPerPixel"), results.Scale.MillimetresPerPixel);
    // The calibration time is written in UTC, in ISO form.
    if (results.Scale.Known() && results.Scale.Calibrated())
        scale.insert(QStringLiteral("calibrated"),
            QDateTime::fromSecsSinceEpoch(results.Scale.CalibratedAt, Qt::UTC)
                .toString(Qt::ISODate));

    QJsonArray measurements;
    // The number is the 1-based index, the same numbering DrawMeasurements shows.
    for (std::size_t i = 0; i < results.Measurements.size(); ++i) {
        const MEASUREMENT& measurement = results.Measurements[i];
        QJsonArray points;
        for (const QPointF& point : measurement.Points)
            points.append(QJsonArray { point.x(), point.y() });
        QJsonArray values;
        // Values are computed from the points and scale at write time; the reader ignores them and
        // reads back only tools, colours and points.
        for (const MEASURED_VALUE& value : MeasuredValues(measurement, results.Scale))
            values.append(QJsonObject {
                { QStringLiteral("quantity"),
                    QLatin1String(QuantityNames[std::size_t(value.Quantity)]) },
                { QStringLiteral("value"), value.Value },
                { QStringLiteral("uncertainty"), value.Uncertainty },
                { QStringLiteral("unit"), FileUnit(value) },
            });
        QJsonObject entry {
            { QStringLiteral("number"), int(i) + 1 },
            { QStringLiteral("tool"), ToolName(measurement.Tool) },
            { QStringLiteral("points"), points },
            { QStringLiteral("values"), values },
        };
        // The colour is written only for counters.
        if (measurement.Tool == TMeasureTool::Counter)
            entry.insert(QStringLiteral("colour"), measurement.Colour);
        measurements.append(entry);
    }
    const QJsonObject root {
        { QStringLiteral("format"), SidecarFormat },
        { QStringLiteral("version"), SidecarVersion },
        { QStringLiteral("picture"), results.Picture },
        { QStringLiteral("width"), pictureSize.width() },
        { QStringLiteral("height"), pictureSize.height() },
        { QStringLiteral("scale"), scale },
        { QStringLiteral("measurements"), measurements },
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SIDECAR_READ ReadMeasurementSidecar(QByteArrayView json)
{
    // The size is checked before any parsing.
    if (json.size() > MaxSidecarSize)
        return Refused(QStringLiteral("The file is larger than %1 bytes").arg(MaxSidecarSize));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    // A valid JSON document whose top level is not an object is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Refused(
            QStringLiteral("Not JSON: %1 at %2").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != SidecarFormat)
        return Refused(QStringLiteral("Not a Loupex measurements file"));
    // The version must equal the number 1; a string "1" is refused.
    if (root.value(QStringLiteral("version")) != QJsonValue(SidecarVersion))
        return Refused(QStringLiteral("A version of the file this program does not read"));

    // Accepts only JSON numbers that are whole and in range, so 12.5 and "12" both fail.
    const auto whole = [](const QJsonValue& value, int lowest, int highest) -> std::optional<int> {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (number != std::floor(number) || number < lowest || number > highest)
            return std::nullopt;
        return int(number);
    };
    const std::optional<int> width = whole(root.value(QStringLiteral("width")), 1, 65535);
    const std::optional<int> height = whole(root.value(QStringLiteral("height")), 1, 65535);
    if (!width || !height)
        return Refused(QStringLiteral("No picture size"));
    if (!root.value(QStringLiteral("picture")).isString())
        return Refused(QStringLiteral("No picture name"));

    PICTURE_MEASUREMENTS results;
    results.Picture = root.value(QStringLiteral("picture")).toString();
    // A missing scale object reads as an empty source. That is not "unknown", so it falls to the
    // millimetres check and is refused.
    const QJsonObject scale = root.value(QStringLiteral("scale")).toObject();
    const QString source = scale.value(QStringLiteral("source")).toString();
    if (source != QLatin1String("unknown")) {
        // The default of -1 makes a missing or non-numeric value fail. The negated test also
        // catches NaN.
        const double perPixel = scale.value(QStringLiteral("millimetresPerPixel")).toDouble(-1);
        if (!(perPixel > 0) || !std::isfinite(perPixel))
            return Refused(QStringLiteral("No millimetres per pixel"));
        results.Scale.MillimetresPerPixel = perPixel;
        if (source == QLatin1String("calibrated")) {
            const QDateTime when = QDateTime::fromString(
                scale.value(QStringLiteral("calibrated")).toString(), Qt::ISODate);
            // A calibration must lie after the Unix epoch.
            if (!when.isValid() || when.toSecsSinceEpoch() <= 0)
                return Refused(QStringLiteral("No calibration time"));
            results.Scale.Source = TScaleSource::Calibrated;
            results.Scale.CalibratedAt = when.toSecsSinceEpoch();
        } else if (source != QLatin1String("nominal")) {
            return Refused(QStringLiteral("An unknown scale source"));
        }
    }

    const QJsonValue list = root.value(QStringLiteral("measurements"));
    if (!list.isArray())
        return Refused(QStringLiteral("No measurements"));
    for (const QJsonValue& item : list.toArray()) {
        // An entry that is not an object reads as empty and is refused as an unknown tool.
        const QJsonObject entry = item.toObject();
        const int number = int(results.Measurements.size()) + 1;
        const std::optional<TMeasureTool> tool
            = ToolOfName(entry.value(QStringLiteral("tool")).toString());
        if (!tool)
            return Refused(QStringLiteral("Measurement %1: an unknown tool").arg(number));
        MEASUREMENT measurement { *tool, {}, 0 };
        if (*tool == TMeasureTool::Counter) {
            const std::optional<int> colour
                = whole(entry.value(QStringLiteral("colour")), 0, CounterColourCount - 1);
            if (!colour)
                return Refused(QStringLiteral("Measurement %1: no counter colour").arg(number));
            measurement.Colour = *colour;
        }
        // Missing points read as an empty list, and Complete then decides.
        for (const QJsonValue& pointValue : entry.value(QStringLiteral("points")).toArray()) {
            const QJsonArray point = pointValue.toArray();
            if (point.size() != 2 || !point[0].isDouble() || !point[1].isDouble())
                return Refused(QStringLiteral("Measurement %1: a point is not [x, y]").arg(number));
            const double x = point[0].toDouble();
            const double y = point[1].toDouble();
            // The negated test also refuses NaN. The bounds include width and height, as the
            // editor's Inside does.
            if (!(x >= 0 && x <= *width && y >= 0 && y <= *height))
                return Refused(
                    QStringLiteral("Measurement %1: a point outside the picture").arg(number));
            measurement.Points.emplace_back(x, y);
        }
        if (!Complete(measurement))
            return Refused(
                QStringLiteral("Measurement %1: not the points its tool needs").arg(number));
        results.Measurements.push_back(std::move(measurement));
    }
    // Any error refuses the whole file; nothing is read in part.
    SIDECAR_READ read;
    read.Results = std::move(results);
    read.PictureSize = QSize(*width, *height);
    return read;
}

std::vector<std::uint8_t> ImageJRoi(const MEASUREMENT& measurement, int number, PICTURE_SCALE scale)
{
    // An empty result means no ROI; ImageJOverlay skips it.
    if (!Complete(measurement))
        return {};
    // The shape as ImageJ keeps it: a line's ends, a box for the rectangle and the circle, or
    // a list of points.
    std::uint8_t type = roi::Polygon;
    std::vector<QPointF> points;
    QRectF box;
    switch (measurement.Tool) {
    case TMeasureTool::Line:
        // A line's ends go into X1 to Y2, so its coordinate list stays empty and n is 0.
        type = roi::Line;
        break;
    case TMeasureTool::Polyline:
        type = roi::Polyline;
        points = measurement.Points;
        break;
    case TMeasureTool::Angle:
        type = roi::Angle;
        points = measurement.Points;
        break;
    case TMeasureTool::Polygon:
        type = roi::Polygon;
        points = measurement.Points;
        break;
    case TMeasureTool::Counter:
        type = roi::Point;
        points = measurement.Points;
        break;
    case TMeasureTool::Rectangle:
        type = roi::Rect;
        // The rectangle is normalized so its width and height are not negative, whichever corner
        // came first.
        box = QRectF(measurement.Points[0], measurement.Points[1]).normalized();
        break;
    case TMeasureTool::CircleThreePoints:
    case TMeasureTool::CircleCentreRadius: {
        const std::optional<CIRCLE> circle = MeasuredCircle(measurement);
        if (!circle)
            return {};
        type = roi::Oval;
        box = QRectF(circle->Centre.x() - circle->Radius, circle->Centre.y() - circle->Radius,
            2 * circle->Radius, 2 * circle->Radius);
        break;
    }
    }
    // Bounds come from the points, or from the box for a rectangle or oval.
    const std::vector<QPointF>& outline = type == roi::Line ? measurement.Points : points;
    QRectF bounds = box;
    if (!outline.empty()) {
        double left = outline[0].x(), right = left, top = outline[0].y(), bottom = top;
        for (const QPointF& p : outline) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    // floor and ceil give integer bounds that enclose every point.
    const int left = int(std::floor(bounds.left()));
    const int top = int(std::floor(bounds.top()));
    const int right = int(std::ceil(bounds.right()));
    const int bottom = int(std::ceil(bounds.bottom()));
    // A circle through three points almost on one line is larger than ImageJ can hold.
    if (left < roi::LowestCoordinate || top < roi::LowestCoordinate
        || right > roi::HighestCoordinate || bottom > roi::HighestCoordinate)
        return {};

    const QString name = MeasurementLabel(number, measurement, scale);
    const std::size_t n = points.size();
    // The layout is the header, then n x and n y shorts (4 bytes per point), then n x and n y
    // floats (8 bytes per point), then the second header. A 3-point polygon gives header2 64 + 12
    // + 24 = 100 and nameAt 164.
    const std::size_t header2 = roi::HeaderSize + n * 4 + n * 8;
    const std::size_t nameAt = header2 + roi::Header2Size;
    // The name takes two bytes per UTF-16 unit.
    roi::TWriter roiBytes(nameAt + std::size_t(name.size()) * 2);
    // These are the four magic bytes that open every ImageJ ROI.
    roiBytes.Byte(0, 'I');
    roiBytes.Byte(1, 'o');
    roiBytes.Byte(2, 'u');
    roiBytes.Byte(3, 't');
    roiBytes.Short(roi::VersionOffset, roi::Version);
    roiBytes.Byte(roi::Type, type);
    // These fit in a short, having been checked against LowestCoordinate and HighestCoordinate
    // above.
    roiBytes.Short(roi::Top, top);
    roiBytes.Short(roi::Left, left);
    roiBytes.Short(roi::Bottom, bottom);
    roiBytes.Short(roi::Right, right);
    roiBytes.Short(roi::NCoordinates, int(n));
    const QColor colour = measurement.Tool == TMeasureTool::Counter
        ? CounterColour(measurement.Colour)
        : QColor(255, 230, 0);
    // QRgb packs alpha, red, green and blue from the top byte down, the order ImageJ reads.
    roiBytes.Int(roi::StrokeColor, colour.rgba());
    // ImageJ draws the overlay's names as labels on a background, as Loupex does.
    std::uint16_t options = roi::OverlayLabels | roi::OverlayNames | roi::OverlayBackgrounds;
    if (type == roi::Line) {
        roiBytes.Float(roi::X1, measurement.Points[0].x());
        roiBytes.Float(roi::Y1, measurement.Points[0].y());
        roiBytes.Float(roi::X2, measurement.Points[1].x());
        roiBytes.Float(roi::Y2, measurement.Points[1].y());
    } else if (type == roi::Rect || type == roi::Oval) {
        roiBytes.Float(roi::X1, box.x());
        roiBytes.Float(roi::Y1, box.y());
        roiBytes.Float(roi::X2, box.width());
        roiBytes.Float(roi::Y2, box.height());
        // The box's floats carry the exact position when sub-pixel resolution is set.
        options |= roi::SubPixelResolution;
    } else {
        options |= roi::SubPixelResolution;
        // Each point is written twice: whole pixels relative to the bounds' top left, then its
        // exact coordinates as floats.
        for (std::size_t i = 0; i < n; ++i) {
            // Whole pixels from the top left of the bounds, then the exact points.
            roiBytes.Short(
                roi::Coordinates + 2 * i, std::max(0, int(std::floor(points[i].x())) - left));
            roiBytes.Short(
                roi::Coordinates + 2 * (n + i), std::max(0, int(std::floor(points[i].y())) - top));
            roiBytes.Float(roi::Coordinates + 4 * n + 4 * i, points[i].x());
            roiBytes.Float(roi::Coordinates + 8 * n + 4 * i, points[i].y());
        }
    }
    // Counter points are drawn as crosshairs.
    if (type == roi::Point) {
        roiBytes.Byte(roi::PointType, roi::CrosshairPoint);
        roiBytes.Short(roi::StrokeWidth, roi::MediumPointSize);
    }
    roiBytes.Short(roi::Options, options);
    // The second header's offset lets ImageJ find the name.
    roiBytes.Int(roi::Header2Offset, std::uint32_t(header2));
    roiBytes.Int(header2 + roi::NameOffset, std::uint32_t(nameAt));
    // The length counts UTF-16 units, not bytes.
    roiBytes.Int(header2 + roi::NameLength, std::uint32_t(name.size()));
    roiBytes.Int(header2 + roi::OverlayLabelColor, colour.rgba());
    // The label size matches MEASUREMENT_STYLE's default of 12.
    roiBytes.Short(header2 + roi::OverlayFontSize, 12);
    for (int i = 0; i < name.size(); ++i)
        roiBytes.Short(nameAt + 2 * std::size_t(i), name.at(i).unicode());
    return roiBytes.Take();
}

std::vector<std::vector<std::uint8_t>> ImageJOverlay(const PICTURE_MEASUREMENTS& results)
{
    // Holds one byte vector per ROI that can be written.
    std::vector<std::vector<std::uint8_t>> overlay;
    for (std::size_t i = 0; i < results.Measurements.size(); ++i) {
        std::vector<std::uint8_t> roi
            = ImageJRoi(results.Measurements[i], int(i) + 1, results.Scale);
        if (!roi.empty())
            overlay.push_back(std::move(roi));
    }
    return overlay;
}
