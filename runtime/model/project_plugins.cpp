/*
 * Supplies default behaviour for the plug-in base classes and holds the global hooks that connect
 * plug-in units to a designer. A register function tests its hook and passes the class record
 * straight on. Nothing is queued, so a registration made before the hook is filled is lost, and
 * the designer has to set its hooks first. Toolbars work the same way: a button or separator is
 * made by a hook, and the returned handle is kept in Items.
 */
#include "runtime/model/project_plugins.h"


namespace zefa {

ZF_DEFINE_CLASS(TZefaProjectEditor, TObject, "project_plugins")
ZF_DEFINE_CLASS(TZefaProjectDesigner, TZefaProjectEditor, "project_plugins")
ZF_DEFINE_CLASS(TZefaProjectToolbar, TObject, "project_plugins")
ZF_DEFINE_CLASS(TZefaProjectToolWindow, TObject, "project_plugins")
ZF_DEFINE_CLASS(TZefaComponentEditor, TObject, "project_plugins")

// ---- Project designer --------------------------------------------------------------

void TZefaProjectDesigner::GetTitle(std::string&) { AbstractError(ClassName() + ".GetTitle"); }
// These are ordinary bodies, not pure virtuals, so a plug-in that overrides just some of them can
// still be constructed. A missing operation shows up when it is called.
void TZefaProjectDesigner::SelectionChanged() { AbstractError(ClassName() + ".SelectionChanged"); }
void TZefaProjectDesigner::PropertiesModified() { AbstractError(ClassName() + ".PropertiesModified"); }
void TZefaProjectDesigner::Enter() { AbstractError(ClassName() + ".Enter"); }
void TZefaProjectDesigner::Exit() { AbstractError(ClassName() + ".Exit"); }
void TZefaProjectDesigner::Dock(TZefaWidget) { AbstractError(ClassName() + ".Dock"); }
void TZefaProjectDesigner::Undock() { AbstractError(ClassName() + ".Undock"); }

// ---- Toolbar and tool window ---------------------------------------------------------

TZefaProjectToolbar::TZefaProjectToolbar() : bitmap_(std::make_unique<TBitmap>()) {}

TZefaProjectToolbar::~TZefaProjectToolbar() { Items.clear(); }

void TZefaProjectToolbar::CreateItems() { AbstractError(ClassName() + ".CreateItems"); }

// Appends without testing for null or duplicates, so AddButton and AddSeparator drop a null handle
// before they come here.
TZefaWidget TZefaProjectToolbar::AddItem(TZefaWidget Control) {
  Items.push_back(Control);
  return Control;
}

TZefaWidget TZefaProjectToolbar::AddButton(TZefaAction Action, TZefaImages Images, int ImageIndex, int GroupIndex,
                                           int Tag) {
  // Calling an empty std::function throws std::bad_function_call; this test turns that case into a
  // null result.
  if (!CreateToolbarButtonProc) return nullptr;
  // The hook takes Tag before the two indexes, while this method takes it last. All three are int,
  // so the compiler would not notice a swap: image 5, group -1, tag 7 goes out as 7, 5, -1.
  TZefaWidget button = CreateToolbarButtonProc(Action, Images, Tag, ImageIndex, GroupIndex);
  return button ? AddItem(button) : nullptr;
}

TZefaWidget TZefaProjectToolbar::AddSeparator(bool Line) {
  if (!CreateToolbarSeparatorProc) return nullptr;
  TZefaWidget separator = CreateToolbarSeparatorProc(Line);
  return separator ? AddItem(separator) : nullptr;
}

void TZefaProjectToolbar::SetBitmap(const TBitmap* Value) {
  // The copy is made before the assignment frees the old bitmap, so passing Bitmap() itself works.
  // A pointer obtained earlier from Bitmap() dangles afterwards.
  bitmap_ = Value ? std::make_unique<TBitmap>(*Value) : std::make_unique<TBitmap>();
}

void TZefaProjectToolWindow::CreateControls(TZefaWidget) { AbstractError(ClassName() + ".CreateControls"); }

// ---- Hooks and register procedures -----------------------------------------------------

std::function<void(const TTypeInfo*, const TClassInfo*, const std::string&, const TClassInfo&)>
    RegisterZefaPropertyEditorProc;
std::function<TZefaEventHandler*(const TClassInfo&)> RegisterZefaEventHandlerProc;
std::function<void(const TClassInfo&)> RegisterZefaProjectEditorProc;
std::function<void(const TClassInfo&)> RegisterZefaProjectDesignerProc;
std::function<void(const TClassInfo&)> RegisterZefaProjectToolbarProc;
std::function<void(const TClassInfo&)> RegisterZefaProjectToolWindowProc;
// No function here guards this hook, so a caller must test it before the call.
std::function<void(const TClassInfo&, const TClassInfo&)> RegisterZefaComponentEditorProc;
std::function<TZefaWidget(TZefaAction, TZefaImages, int, int, int)> CreateToolbarButtonProc;
std::function<TZefaWidget(bool)> CreateToolbarSeparatorProc;

void RegisterZefaPropertyEditor(const TTypeInfo* PropertyType, const TClassInfo* ComponentClass,
                                const std::string& PropertyName, const TClassInfo& EditorClass) {
  if (RegisterZefaPropertyEditorProc) RegisterZefaPropertyEditorProc(PropertyType, ComponentClass, PropertyName, EditorClass);
}

TZefaEventHandler* RegisterZefaEventHandler(const TClassInfo& HandlerClass) {
  // Null can mean an unset hook or a hook that answered null, so callers have to cope with it
  // either way.
  return RegisterZefaEventHandlerProc ? RegisterZefaEventHandlerProc(HandlerClass) : nullptr;
}

void RegisterZefaProjectEditor(const TClassInfo& EditorClass) {
  if (RegisterZefaProjectEditorProc) RegisterZefaProjectEditorProc(EditorClass);
}

void RegisterZefaProjectDesigner(const TClassInfo& DesignerClass) {
  if (RegisterZefaProjectDesignerProc) RegisterZefaProjectDesignerProc(DesignerClass);
}

void RegisterZefaProjectToolbar(const TClassInfo& ToolbarClass) {
  if (RegisterZefaProjectToolbarProc) RegisterZefaProjectToolbarProc(ToolbarClass);
}

void RegisterZefaProjectToolWindow(const TClassInfo& ToolWindowClass) {
  if (RegisterZefaProjectToolWindowProc) RegisterZefaProjectToolWindowProc(ToolWindowClass);
}

}  // namespace zefa
