#pragma once

#include <QProxyStyle>

// Group boxes as the form was drawn for them: the title stands in the frame's top line, so the
// frame begins half a title below the box's top edge and the box's content sits inside the
// frame. (Qt's own styles put the title above the frame, which leaves the content of a box
// drawn for the other kind on the frame's top line.) Everything else is the application's
// style.
class TGroupFrameStyle : public QProxyStyle {
    Q_OBJECT

public:
    TGroupFrameStyle();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override;
};
