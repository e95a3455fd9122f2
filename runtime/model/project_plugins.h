// The base classes of designer plug-ins (project editors, project designers,
// toolbars and tool windows) and the procedures through which a plug-in unit
// hands its classes to the designer.
//
// Every register procedure only forwards to a hook that the designer fills
// when it starts; without a designer nothing is registered and nothing fails,
// so runtime-only programs link the plug-in units as they are. Widgets,
// actions and image lists belong to the designer: the runtime passes them on
// as opaque handles and never looks at them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

class TZefaEventHandler;
class TZefaComponent;

// A widget, an action or an image list of the designer.
using TZefaWidget = void*;
using TZefaAction = void*;
using TZefaImages = const void*;

// A plug-in that receives designer events: it implements event interfaces
// (event_broadcasters.h). The designer creates one per registered class
// through the class record's virtual constructor.
class TZefaProjectEditor : public TInterfacedObject {
  ZF_CLASS(TZefaProjectEditor)
 public:
  TZefaProjectEditor() = default;
};

// A plug-in shown as a tab of the designer's main window. Every operation is
// the plug-in's to define; one it left alone raises EAbstractError.
class TZefaProjectDesigner : public TZefaProjectEditor {
  ZF_CLASS(TZefaProjectDesigner)
 public:
  TZefaProjectDesigner() = default;
  // The tab's caption.
  virtual void GetTitle(std::string& Title);
  // The property panel rebuilt its editors while this tab is active.
  virtual void SelectionChanged();
  // A property changed while this tab is active.
  virtual void PropertiesModified();
  virtual void Enter();
  // The tab is about to be left.
  virtual void Exit();
  // Puts the content into the given tab page, and takes it back.
  virtual void Dock(TZefaWidget TabSheet);
  virtual void Undock();
};

// A dockable toolbar. The plug-in fills Items in CreateItems; the designer
// builds its own toolbar from them.
class TZefaProjectToolbar : public TObject {
  ZF_CLASS(TZefaProjectToolbar)
 public:
  TZefaProjectToolbar();
  // Items are the designer's: they are forgotten here, not freed.
  ~TZefaProjectToolbar() override;

  enum : uint8_t { dsLeft = 1, dsRight = 2, dsTop = 4, dsBottom = 8 };

  std::vector<TZefaWidget> Items;
  std::string Caption;
  bool CanFloat = true;
  uint8_t DockSides = dsLeft | dsRight | dsTop | dsBottom;
  // Shown in the designer's toolbar list; owned.
  TBitmap* Bitmap() const { return bitmap_.get(); }

  virtual void CreateItems();

  void Clear() { Items.clear(); }
  TZefaWidget AddItem(TZefaWidget Control);
  // ImageIndex -2 takes the action's own image; a negative GroupIndex lets
  // every button of the group be up. Null (and nothing appended) without a
  // designer.
  TZefaWidget AddButton(TZefaAction Action, TZefaImages Images, int ImageIndex, int GroupIndex, int Tag);
  // A blank gap when Line is false. Null without a designer.
  TZefaWidget AddSeparator(bool Line);
  // Copies the image (null: an empty one).
  void SetBitmap(const TBitmap* Value);

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

// A dockable tool window.
class TZefaProjectToolWindow : public TObject {
  ZF_CLASS(TZefaProjectToolWindow)
 public:
  TZefaProjectToolWindow() = default;
  std::string Caption;
  // Puts the content controls into the designer's window Parent.
  virtual void CreateControls(TZefaWidget Parent);
  // The window's docking changed.
  virtual void DockChanged() {}
};

// Verbs of one component on the designer's control popup, and what a
// double click on it does. The designer makes an editor bare, hands it the
// component, lets it add its items and frees it after the click.
class TZefaComponentEditor : public TObject {
  ZF_CLASS(TZefaComponentEditor)
 public:
  TZefaComponentEditor() = default;
  using TAddProc = std::function<void(const std::string& Caption, int Tag, int ParentTag)>;
  TZefaComponent* Component = nullptr;
  virtual void Create(TZefaComponent* AComponent) { Component = AComponent; }
  virtual void AddItems(const TAddProc& AddProc) { (void)AddProc; }
  // Tag -1: the component was double-clicked.
  virtual void ItemClick(int Tag) { (void)Tag; }
};

// ---- Hooks (filled by the designer) -------------------------------------------

// PropertyType: the property's type; ComponentClass: null for any class;
// PropertyName: empty for any property.
extern std::function<void(const TTypeInfo* PropertyType, const TClassInfo* ComponentClass,
                          const std::string& PropertyName, const TClassInfo& EditorClass)>
    RegisterZefaPropertyEditorProc;
// Answers the designer's one handler object of the class.
extern std::function<TZefaEventHandler*(const TClassInfo& HandlerClass)> RegisterZefaEventHandlerProc;
extern std::function<void(const TClassInfo& EditorClass)> RegisterZefaProjectEditorProc;
extern std::function<void(const TClassInfo& DesignerClass)> RegisterZefaProjectDesignerProc;
extern std::function<void(const TClassInfo& ToolbarClass)> RegisterZefaProjectToolbarProc;
extern std::function<void(const TClassInfo& ToolWindowClass)> RegisterZefaProjectToolWindowProc;
// Designer-side plug-ins call it directly.
extern std::function<void(const TClassInfo& ComponentClass, const TClassInfo& EditorClass)>
    RegisterZefaComponentEditorProc;
extern std::function<TZefaWidget(TZefaAction Action, TZefaImages Images, int Tag, int ImageIndex, int GroupIndex)>
    CreateToolbarButtonProc;
extern std::function<TZefaWidget(bool Line)> CreateToolbarSeparatorProc;

// ---- Register procedures: each a no-op while its hook is unset ----------------

void RegisterZefaPropertyEditor(const TTypeInfo* PropertyType, const TClassInfo* ComponentClass,
                                const std::string& PropertyName, const TClassInfo& EditorClass);
// Null without a designer.
TZefaEventHandler* RegisterZefaEventHandler(const TClassInfo& HandlerClass);
void RegisterZefaProjectEditor(const TClassInfo& EditorClass);
void RegisterZefaProjectDesigner(const TClassInfo& DesignerClass);
void RegisterZefaProjectToolbar(const TClassInfo& ToolbarClass);
void RegisterZefaProjectToolWindow(const TClassInfo& ToolWindowClass);

// Saves the plug-in hooks and the event broadcasters and puts them back
// (part of TZefaHookScope).
struct TZefaPluginHookState;
std::shared_ptr<TZefaPluginHookState> SavePluginHooks();
void RestorePluginHooks(const TZefaPluginHookState& State);

}  // namespace zefa
