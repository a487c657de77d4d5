/*
 * Converts rectangles in dialog units to pixels, measured on the dialog font, and builds that font
 * with Chinese families first.
 */
#include "qt/DialogUnits.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>

namespace zentavo::app {

namespace {
// a * b / c rounded half away from zero, like the dialog manager's MulDiv.
int MulDiv(int a, int b, int c) {
    // Computed in double so a * b does not overflow int; e.g. MulDiv(10, 7, 4) is 17.5, which
    // rounds to 18.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
}  // namespace

QRect DluToPixels(const QRect& dlu, const QFont& font) {
    const int baseX = QFontMetrics(font).averageCharWidth();
    const int baseY = static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing()));
    return QRect(MulDiv(dlu.x(), baseX, 4), MulDiv(dlu.y(), baseY, 8),
                 MulDiv(dlu.width(), baseX, 4), MulDiv(dlu.height(), baseY, 8));
}

QFont DialogFont(QFont base) {
    QStringList families = {QStringLiteral("WenQuanYi Micro Hei"),
                            QStringLiteral("Noto Sans CJK SC"),
                            QStringLiteral("Source Han Sans SC"),
                            QStringLiteral("WenQuanYi Zen Hei")};
    // The base font's own families stay as fallbacks after the Chinese ones; the point size is set
    // to 9 whatever the base had.
    families << base.families();
    base.setFamilies(families);
    base.setPointSize(9);
    return base;
}

}  // namespace zentavo::app
