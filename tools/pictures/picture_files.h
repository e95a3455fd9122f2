// What the picture generators share: the start of a generator program and
// the files it writes (the pictures and the resource list of them).
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <cstdio>

namespace pictures {

// Drawing needs no screen: without a platform named, the offscreen one.
inline void UseOffscreenByDefault() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Saves Image as Folder/File in PNG; false, with a message, when it cannot.
inline bool SavePicture(const QImage& Image, const QDir& Folder, const QString& File) {
  if (Image.save(Folder.filePath(File), "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(Folder.filePath(File)));
  return false;
}

// Writes Folder/Name, a resource file that lists Files (sorted) under
// Prefix; with Aliased each is known by its name without ".png". False, with
// a message, when it cannot be written.
inline bool WriteResourceList(const QDir& Folder, const QString& Name, const QByteArray& Prefix, QStringList Files,
                              bool Aliased) {
  Files.sort();
  QFile qrc(Folder.filePath(Name));
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(qrc.fileName()));
    return false;
  }
  QByteArray text = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"" + Prefix + "\">\n";
  for (const QString& f : Files)
    text += (Aliased ? "  <file alias=\"" + f.chopped(4).toLatin1() + "\">" : QByteArray("  <file>")) + f.toLatin1() +
            "</file>\n";
  text += "</qresource>\n</RCC>\n";
  qrc.write(text);
  return qrc.flush();
}

}  // namespace pictures
