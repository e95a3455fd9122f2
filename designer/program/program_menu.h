// The program's Project menu of file commands, put in front of the main
// window's menus.
#pragma once

class QMainWindow;
class QMenu;

namespace zefa::designer {

QMenu* AddProjectMenu(QMainWindow& Window);
// Rebuilds the Reopen submenu from the history, as it does when it opens.
void FillReopenMenu(QMenu& Reopen);

}  // namespace zefa::designer
