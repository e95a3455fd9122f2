// The pictures of the designer's commands, by the action's object name: the
// desktop icon theme's where a standard name fits, else our own, drawn at
// 24 and 48 pixels by tools/pictures (sharp at a pixel ratio of 2).
#pragma once
#include <QIcon>
#include <QString>

namespace zefa::designer {

// Null for a command without a picture.
QIcon CommandIcon(const QString& ActionName);
// Our own picture by its file name (":/zefadll/commands/<Picture>.png").
QIcon OwnPicture(const QString& Picture);

}  // namespace zefa::designer
