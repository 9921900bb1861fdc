/*
 * Lays out and paints group boxes that have a title and no check box, and leaves everything else
 * to the base style. Both overrides ask TitledBox first, and a null answer means the base style
 * does the work. Painting takes its rectangles from subControlRect, so the drawn line and title
 * match the geometry that the layout is given.
 */
#include "app/qt/group_frame_style.h"

#include <QPainter>
#include <QStyleOption>

namespace {

// Where the title starts, from the box's left edge.
constexpr int kTitleLeft = 6;

const QStyleOptionGroupBox* TitledBox(QStyle::ComplexControl control, const QStyleOptionComplex* option)
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != QStyle::CC_GroupBox || box == nullptr || box->text.isEmpty()
        || (box->subControls & QStyle::SC_GroupBoxCheckBox))
        return nullptr;
    return box;
}

} // namespace

TGroupFrameStyle::TGroupFrameStyle() = default;

QRect TGroupFrameStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl part, const QWidget* widget) const
{
    const QStyleOptionGroupBox* box = TitledBox(control, option);
    if (box == nullptr)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const QFontMetrics& metrics = box->fontMetrics;
    // Only the top edge moves: with a font height of 15 the frame starts 7 pixels down, level with
    // the middle of the title.
    const QRect frame = box->rect.adjusted(0, metrics.height() / 2, 0, 0);
    switch (part) {
    case SC_GroupBoxLabel:
        return {box->rect.topLeft() + QPoint(kTitleLeft, 0),
            QSize(metrics.horizontalAdvance(box->text, Qt::TextShowMnemonic), metrics.height())};
    case SC_GroupBoxFrame: return frame;
    // One pixel on each side keeps the content off the line.
    case SC_GroupBoxContents: return frame.adjusted(1, 1, -1, -1);
    default: return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

void TGroupFrameStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const QStyleOptionGroupBox* box = TitledBox(control, option);
    if (box == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect title = subControlRect(control, option, SC_GroupBoxLabel, widget);
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);

    painter->save();
    // The line stops on either side of the title, whose blanks keep it clear of the text.
    painter->setClipRegion(QRegion(box->rect).subtracted(title));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(box->palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on whole pixels; on the edge itself,
    // antialiasing would smear the line over two.
    painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
    // Lifts the clip, which would otherwise cut away the title drawn next.
    painter->restore();

    drawItemText(painter, title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
        (box->state & State_Enabled) != 0, box->text, QPalette::WindowText);
}
