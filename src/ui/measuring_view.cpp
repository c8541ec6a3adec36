// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/measuring_view.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include "link/protocol.h"
#include "pictures/measurement_drawing.h"
#include "texts/languages.h"
#include "ui/measurement_texts.h"

// The editor works in the picture's own pixels, PICTURE_WIDTH by PICTURE_HEIGHT, so every view
// that shares this session hands it points on one grid, whatever the view's size.
TMeasuringSession::TMeasuringSession(QObject* parent)
    : QObject(parent)
    , editor_(QSizeF(PICTURE_WIDTH, PICTURE_HEIGHT))
{
}

void TMeasuringSession::SetScaleSource(std::function<PICTURE_SCALE()> source)
{
    scale_ = std::move(source);
}

PICTURE_SCALE TMeasuringSession::Scale() const
{
    // Until SetScaleSource is called, values are read at a default-made PICTURE_SCALE.
    return scale_ ? scale_() : PICTURE_SCALE {};
}

void TMeasuringSession::SetTool(TMeasureTool tool)
{
    // While calibrating, the editor must keep the line tool, so the choice is only remembered
    // here. SetCalibrating(false) brings it into use, and no Changed is sent because nothing shown
    // differs.
    if (calibrating_) {
        toolBeforeCalibrating_ = tool;
        return;
    }
    editor_.SetTool(tool);
    emit Changed();
}

void TMeasuringSession::SetCounterColour(int colour)
{
    editor_.SetCounterColour(colour);
    emit Changed();
}

void TMeasuringSession::SetPicture(const QString& key, const QString& name)
{
    // Same picture again: only a new name matters, and only to the results, so no repaint is asked
    // for.
    if (key == key_) {
        if (name != name_) {
            name_ = name;
            emit MeasurementsChanged();
        }
        return;
    }
    // Leaving the old picture: its measurements are kept under its key, and a picture left with
    // none loses its entry, so kept_ holds only pictures with something measured.
    if (editor_.Measurements().empty())
        kept_.erase(key_);
    else
        kept_[key_] = editor_.Measurements();
    key_ = key;
    name_ = name;
    const auto found = kept_.find(key);
    editor_.SetMeasurements(found == kept_.end() ? std::vector<MEASUREMENT> {} : found->second);
    // The loaded revision counts as seen, so the next Edited does not take the swap for an edit.
    // MeasurementsChanged is sent here directly instead.
    revisionSeen_ = editor_.Revision();
    emit Changed();
    emit MeasurementsChanged();
}

std::vector<MEASUREMENT> TMeasuringSession::MeasurementsOf(const QString& key) const
{
    // The picture on show lives in the editor, not in kept_, until SetPicture moves it there.
    if (key == key_)
        return editor_.Measurements();
    const auto found = kept_.find(key);
    return found == kept_.end() ? std::vector<MEASUREMENT> {} : found->second;
}

PICTURE_MEASUREMENTS TMeasuringSession::Results() const
{
    return { name_, Scale(), editor_.Measurements() };
}

void TMeasuringSession::Clear()
{
    // The count is taken after clearing, so Edited's calibration branch cannot fire. Only Changed
    // and, if the revision moved, MeasurementsChanged follow.
    Edited(editor_.Clear(), editor_.Measurements().size());
}

bool TMeasuringSession::StepBack()
{
    const std::size_t before = editor_.Measurements().size();
    // The editor gets one Escape first, which ends a drawing or drops the selection. Only when it
    // takes nothing is the whole picture cleared, which gives Esc its step-by-step order.
    bool taken = editor_.Key(Qt::Key_Escape, {});
    if (!taken)
        taken = editor_.Clear();
    Edited(taken, before);
    return taken;
}

void TMeasuringSession::SetCalibrating(bool calibrating)
{
    if (calibrating == calibrating_)
        return;
    if (calibrating) {
        // The tool in use is kept so that ending calibration brings it back. SetTool calls made
        // meanwhile replace this kept tool.
        toolBeforeCalibrating_ = editor_.Tool();
        editor_.SetTool(TMeasureTool::Line);
    } else {
        editor_.SetTool(toolBeforeCalibrating_);
    }
    calibrating_ = calibrating;
    emit Changed();
}

void TMeasuringSession::Edited(bool changed, std::size_t countBefore)
{
    // A new line while calibrating is taken back out. Example: 2 measurements before and 3 after,
    // the last being a line; the editor returns to the 2, and the line leaves by CalibrationLine.
    if (calibrating_ && editor_.Measurements().size() > countBefore
        && editor_.Measurements().back().Tool == TMeasureTool::Line) {
        // The calibration's line is the dialog's, not a measurement of the picture.
        std::vector<MEASUREMENT> kept = editor_.Measurements();
        const MEASUREMENT line = kept.back();
        kept.pop_back();
        editor_.SetMeasurements(std::move(kept));
        // Taken as seen, so the removal of the line never raises MeasurementsChanged.
        revisionSeen_ = editor_.Revision();
        emit Changed();
        emit CalibrationLine(QLineF(line.Points[0], line.Points[1]));
        return;
    }
    if (changed)
        emit Changed();
    // Comparing revisions sends MeasurementsChanged once per real change of the measurements,
    // however many pointer moves or selection changes send Changed in between.
    if (editor_.Revision() != revisionSeen_) {
        revisionSeen_ = editor_.Revision();
        emit MeasurementsChanged();
    }
}

void TMeasuringSession::Refresh(bool force)
{
    const PICTURE_SCALE scale = Scale();
    // Refresh runs often, so an unchanged scale costs nothing. force serves a language change,
    // where the words differ although the scale does not.
    if (!force && scale == scaleSeen_)
        return;
    scaleSeen_ = scale;
    emit Changed();
    emit MeasurementsChanged();
}

QString TMeasuringSession::StatusText() const
{
    const MEASUREMENT* shown = nullptr;
    const std::optional<MEASUREMENT>& drawing = editor_.Drawing();
    // A press alone has measured nothing yet: a click keeps the text as it was.
    if (drawing
        && std::any_of(drawing->Points.begin(), drawing->Points.end(),
            [&drawing](QPointF point) { return point != drawing->Points.front(); }))
        shown = &*drawing;
    else if (const int selected = editor_.Selection().Measurement;
             selected >= 0 && selected < int(editor_.Measurements().size()))
        shown = &editor_.Measurements()[std::size_t(selected)];
    else if (!editor_.Measurements().empty())
        shown = &editor_.Measurements().back();
    if (!shown)
        return {};
    const PICTURE_SCALE scale = Scale();
    const std::vector<MEASURED_VALUE> values = MeasuredValues(*shown, scale);
    if (values.empty())
        return {};
    const MEASUREMENT_WORDS words = MeasurementWords();
    QStringList parts;
    for (const MEASURED_VALUE& value : values)
        parts << QStringLiteral("%1: %2").arg(
            words.Quantities[std::size_t(value.Quantity)], ValueText(value));
    QString text = parts.join(QStringLiteral("; "));
    // Counter and Angle values never get the unknown-scale note; every other tool's text gets it
    // while the scale is not Known().
    if (!scale.Known() && shown->Tool != TMeasureTool::Counter
        && shown->Tool != TMeasureTool::Angle)
        text += QStringLiteral(" (%1)").arg(LanguageMessage(TMessage::ScaleUnknown));
    return text;
}

TMeasuringView::TMeasuringView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasuringView"));
    // Esc and the arrows reach it once it has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
    // Between the clicks of a polyline, its last point follows the pointer.
    setMouseTracking(true);
    // Each view can measure alone from the start. This session is the view's child and is not
    // deleted when SetSession swaps in a shared one.
    SetSession(new TMeasuringSession(this));
}

void TMeasuringView::SetSession(TMeasuringSession* session)
{
    if (session == session_)
        return;
    // Only one Changed connection is kept, so the old session no longer repaints this view.
    if (changed_)
        disconnect(changed_);
    session_ = session;
    changed_ = connect(session_, &TMeasuringSession::Changed, this, [this] {
        update();
        emit MeasurementChanged(MeasurementText());
    });
    // Repaints and sends the text at once, because the new session may already hold measurements.
    update();
    emit MeasurementChanged(MeasurementText());
}

QRectF TMeasuringView::PictureArea() const
{
    return QRectF(rect());
}

void TMeasuringView::SetScaleSource(std::function<PICTURE_SCALE()> source)
{
    session_->SetScaleSource(std::move(source));
}

QString TMeasuringView::MeasurementText() const
{
    return session_->StatusText();
}

void TMeasuringView::ClearMeasurement()
{
    session_->Clear();
}

bool TMeasuringView::Escape()
{
    return session_->StepBack();
}

void TMeasuringView::ScaleChanged()
{
    session_->Refresh();
}

void TMeasuringView::LanguageChanged()
{
    session_->Refresh(true);
}

QPointF TMeasuringView::ToPicture(QPointF widgetPoint) const
{
    const QRectF area = PictureArea();
    // A widget that has not been laid out has an empty area, and maps every point to the origin
    // instead of dividing by zero.
    if (area.isEmpty())
        return {};
    // The editor keeps every point inside the picture: a drag that leaves it measures to its
    // edge.
    return { (widgetPoint.x() - area.left()) * PICTURE_WIDTH / area.width(),
        (widgetPoint.y() - area.top()) * PICTURE_HEIGHT / area.height() };
}

QTransform TMeasuringView::PictureToWidget() const
{
    const QRectF area = PictureArea();
    return QTransform::fromTranslate(area.left(), area.top())
        .scale(area.width() / PICTURE_WIDTH, area.height() / PICTURE_HEIGHT);
}

double TMeasuringView::HitRadius() const
{
    const QRectF area = PictureArea();
    constexpr double screenPixels = 6;
    // Six screen pixels expressed in picture pixels: on a 640-wide area, 6 * 320 / 640 = 3.
    // Handles are therefore as easy to hit at any view size.
    return area.isEmpty() ? screenPixels : screenPixels * PICTURE_WIDTH / area.width();
}

bool TMeasuringView::EditorWantsKey(const QKeyEvent& key) const
{
    const TMeasurementEditor& editor = session_->Editor();
    const bool selected = editor.Selection().Measurement >= 0;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // While nothing is selected, or a measurement is being drawn, the arrows stay the
        // window's, the microscope's among them.
        return selected && !editor.Drawing();
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return selected;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return editor.Drawing().has_value();
    case Qt::Key_Escape:
        // Esc is wanted whenever StepBack would take something back: a drawing, a selection or
        // measurements to clear.
        return editor.Drawing() || selected || !editor.Measurements().empty();
    default:
        return false;
    }
}

bool TMeasuringView::event(QEvent* event)
{
    // Before the window's shortcuts: the microscope's arrows stay its own while nothing is
    // selected.
    if (event->type() == QEvent::ShortcutOverride
        && EditorWantsKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing the
        // window's shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TMeasuringView::mousePressEvent(QMouseEvent* event)
{
    // Counted before the press, so Edited can tell when the press completed a line while
    // calibrating.
    const std::size_t before = session_->Measurements().size();
    // A right click is a step back anywhere in the widget, even outside the picture area.
    if (event->button() == Qt::RightButton) {
        Escape();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !PictureArea().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Focus is taken so that later Esc, arrow and Delete presses reach this view.
    setFocus(Qt::MouseFocusReason);
    session_->Edited(
        session_->Editor().Press(ToPicture(event->position()), event->modifiers(), HitRadius()),
        before);
    event->accept();
}

void TMeasuringView::mouseMoveEvent(QMouseEvent* event)
{
    const std::size_t before = session_->Measurements().size();
    session_->Edited(
        session_->Editor().Move(ToPicture(event->position()), event->modifiers()), before);
}

void TMeasuringView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::size_t before = session_->Measurements().size();
    session_->Edited(
        session_->Editor().Release(ToPicture(event->position()), event->modifiers()), before);
}

void TMeasuringView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::size_t before = session_->Measurements().size();
    // True only when the double click ends a polyline or polygon. Any other double click goes out
    // as DoubleClicked.
    if (session_->Editor().DoubleClick(ToPicture(event->position()))) {
        session_->Edited(true, before);
        return;
    }
    emit DoubleClicked();
}

void TMeasuringView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc goes through StepBack rather than the editor's Key, so with nothing drawn or
        // selected it clears the picture. With nothing to take back, the base class gets it.
        if (Escape()) {
            event->accept();
            return;
        }
    } else {
        const std::size_t before = session_->Measurements().size();
        if (session_->Editor().Key(event->key(), event->modifiers())) {
            session_->Edited(true, before);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TMeasuringView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintMeasurement(painter);
}

void TMeasuringView::PaintMeasurement(QPainter& painter) const
{
    const TMeasurementEditor& editor = session_->Editor();
    // Nothing measured or drawn: no painting is needed.
    if (editor.Measurements().empty() && !editor.Drawing())
        return;
    MEASUREMENT_STYLE style;
    style.Selection = editor.Selection();
    // Labels are kept inside the whole widget, not just the picture area.
    style.LabelBounds = QRectF(rect());
    DrawMeasurements(painter, editor.Measurements(), session_->Scale(), PictureToWidget(), style,
        editor.Drawing());
}
