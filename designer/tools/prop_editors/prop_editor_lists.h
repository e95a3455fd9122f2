// Models of the picture selector and the page list dialog: what they hold
// while open and what their buttons do, apart from their windows.
#pragma once
#include <string>
#include <vector>

#include "runtime/classes/owned.h"

namespace zefa {

class TGraphic;
class TPersistentGraphic;
class TZefaComponentList;
class TZefaGraphicImage;
class TZefaPage;
class TZefaReport;

// The picture being chosen for an image: a working copy of its picture.
class TImageSelectorModel {
 public:
  // Picture: the working copy that OK writes back.
  TImageSelectorModel(TZefaGraphicImage& Image, TPersistentGraphic& Picture);

  std::string Caption() const;     // "<kind> Selector"
  std::string OpenTitle() const;   // "Open <kind>"
  std::string SaveTitle() const;   // "Save As <kind>"
  std::string Filter() const;      // the kind's filter, then all files
  // "(None)" without a picture, else empty (the picture shows).
  std::string PanelText() const;
  bool HoldsPicture() const;
  const TGraphic& Picture() const;  // the picture held (empty when none)
  // Replaces the picture by the file's. A file that does not load shows the
  // error and keeps the picture held before; false then.
  bool Open(const std::string& FileName);
  void Clear();
  // Writes the picture's bytes unchanged; nothing without a picture.
  bool SaveAs(const std::string& FileName);

 private:
  TZefaGraphicImage& image_;
  TPersistentGraphic& picture_;
};

// The pages a report prints, in order; a page may come several times.
class TPageListModel {
 public:
  // Pages: the working list that OK writes back.
  TPageListModel(TZefaReport& Report, TZefaComponentList& Pages);

  const std::vector<TZefaPage*>& ReportPages() const { return reportPages_; }
  const std::vector<TZefaPage*>& GlobalPages() const { return globalPages_; }
  std::vector<std::string> Entries() const;
  int Selected = -1;

  void Add(TZefaPage* Page);
  void MoveUp();
  void MoveDown();
  void Delete();
  bool MoveUpEnabled() const { return Selected > 0; }
  bool MoveDownEnabled() const;
  bool DeleteEnabled() const;

 private:
  TZefaComponentList& pages_;
  std::vector<TZefaPage*> reportPages_, globalPages_;
};

}  // namespace zefa
