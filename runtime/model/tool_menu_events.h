// The broadcaster through which project editors put commands into the
// designer's Tools menu and hear of their clicks. In the runtime library, so
// that design-time packages can implement the interface.
#pragma once
#include <functional>
#include <span>
#include <string>

#include "runtime/model/event_broadcasters.h"

namespace zefa {

// How an editor adds an item: ParentTag 0 for the top of the menu, else the
// tag of an item of its own (or of the designer's) to nest under.
using TZefaAddMenuItemProc =
    std::function<void(TZefaProjectEditor* Editor, const std::string& Caption, int Tag, int ParentTag)>;

class IZefaToolMenuEvents {
 public:
  static constexpr TGUID IID = StringToGUID("{4AA74506-8308-4FB2-92BE-739B8976BBC2}");
  static constexpr const char* Name = "IZefaToolMenuEvents";
  virtual void AddToolMenuItems(const TZefaAddMenuItemProc& AddProc) = 0;
  virtual void ToolMenuItemClick(int Tag) = 0;

 protected:
  ~IZefaToolMenuEvents() = default;
};

class TZefaToolMenuEventHandler : public TZefaEventHandlerOf<IZefaToolMenuEvents> {
  ZF_CLASS(TZefaToolMenuEventHandler)
 public:
  TZefaToolMenuEventHandler() = default;
  static std::span<const Row> Events();

  // The arguments of the event being broadcast.
  TZefaAddMenuItemProc AddProc;
  int Tag = 0;

  void AddToolMenuItems(TZefaAddMenuItemProc Proc);
  // Reaches the editor chosen with ProcessSingle.
  void ToolMenuItemClick(int ATag);

 protected:
  std::span<const Row> Rows() const override { return Events(); }
};

// The designer's one instance; null without a designer.
extern TZefaToolMenuEventHandler* ToolMenuEventHandler;

}  // namespace zefa
