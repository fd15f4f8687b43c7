// Placing a window in the middle of the primary screen.
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace forms {

// Left = (screen width - window width) / 2, Top likewise, integer division
// truncating toward zero. `outer` is the window's size including its frame.
QPoint CentredPosition(QSize screen, QSize outer);

// Centre `window` on the primary screen by its outer size as the toolkit
// knows it now, setting the left edge before the top edge.
void CentreOnPrimaryScreen(QWidget& window);

}  // namespace forms
