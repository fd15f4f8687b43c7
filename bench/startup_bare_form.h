// The floor the program's start-up is measured against: a plain Qt Widgets
// window with the main window's title, size and five controls, and nothing
// else (no layout data, no page load, no second window).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

inline constexpr char kMainWindowTitle[] = "Quorvex USB Temperature Controller Upgrade Utility";

inline void BuildBareForm(QWidget& window) {
    window.setWindowTitle(QString::fromLatin1(kMainWindowTitle));
    window.setFixedSize(509, 211);
    (new QLabel(&window))->setGeometry(24, 190, 289, 13);
    auto* upgrade = new QPushButton(QStringLiteral("Upgrade"), &window);
    upgrade->setGeometry(296, 128, 129, 41);
    upgrade->setEnabled(false);
    (new QPushButton(QStringLiteral("About"), &window))->setGeometry(408, 24, 65, 25);
    (new QWidget(&window))->setGeometry(512, 234, 300, 150);
    (new QPushButton(QStringLiteral("Look for Device"), &window))->setGeometry(88, 128, 137, 41);
}
