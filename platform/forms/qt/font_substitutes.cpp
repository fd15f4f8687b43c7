#include "font_substitutes.h"

#include <QFont>
#include <QStringList>

namespace forms {

void InstallFontSubstitutes() {
    static const bool installed = [] {
        // Tahoma is a narrow Verdana; DejaVu Sans is Verdana-like, so its
        // condensed cut is the closest. MS Sans Serif is Arial-like and of
        // Arial's width, as Liberation Sans and Arimo are.
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
             QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    (void)installed;
}

}  // namespace forms
