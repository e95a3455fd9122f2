// The library's life cycle driven in process: the memory stream over the
// host's bytes, load, the save sequence, show and free, twice.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <cstring>
#include <string>
#include <vector>

#include "designer/core/designer_forms.h"
#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/core/memory_stream.h"
#include "designer/core/plugin_registries.h"
#include "platform/graphics.h"
#include "platform/help_service.h"
#include "runtime/data/data_system.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/output/base_report.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/zefa_define.h"
#include "platform/services.h"
#include "runtime/forms/qt_services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {
namespace {

// Stands in for the message boxes: it notes the text and answers with the default button at once,
// so a test neither blocks nor needs a user. The vector is not owned and must outlive the object.
class RecordingServices : public platform::UiServices {
 public:
  std::vector<std::string>* Messages;
  explicit RecordingServices(std::vector<std::string>* m) : Messages(m) {}
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Messages->push_back(Text);
    return Default;
  }
};

// Host memory that faults on any write.
struct ReadOnlyBuffer {
  void* Memory = nullptr;
  size_t Length = 0;
  // The number of bytes given, which the tests pass on as the image size; Length is the larger,
  // page-rounded size that munmap needs.
  int32_t Size = 0;
  explicit ReadOnlyBuffer(const std::vector<uint8_t>& Bytes) : Size(static_cast<int32_t>(Bytes.size())) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Adds a page even to an exact multiple: with pages of 4096, 5 bytes take 4096 and 4096 bytes
    // take 8192. Empty input still gets one page, because mmap refuses a length of zero.
    Length = (Bytes.size() / page + 1) * page;
    // Mapped writable first so that the bytes can be copied in; the protection is tightened
    // afterwards.
    Memory = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!Bytes.empty()) std::memcpy(Memory, Bytes.data(), Bytes.size());
    mprotect(Memory, Length, PROT_READ);
  }
  ~ReadOnlyBuffer() { munmap(Memory, Length); }
};

// Builds a separate project with a single report of the given name and returns its saved form. The
// project and the stream are released on return, and the bytes are handed back as a copy.
std::vector<uint8_t> ProjectImage(const std::string& ReportName) {
  CallRegisters("ZFCL");
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  pm->NewReport()->SetFullName(ReportName);
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  pm->SaveToStream(*s);
  return s->Bytes();
}

// Searches raw bytes, so zero bytes inside an image do not end the search as they would with a C
// string function.
bool Contains(const void* Data, int32_t Size, const std::string& Text) {
  const char* p = static_cast<const char*>(Data);
  return std::search(p, p + Size, Text.begin(), Text.end()) != p + Size;
}

// Runs each test with recorded message boxes and cleans up after it. The services that were
// installed before are kept in saved and put back at the end.
class DesignerLibraryTest : public ::testing::Test {
 protected:
  std::vector<std::string> messages;
  std::unique_ptr<platform::UiServices> saved;
  void SetUp() override { saved = platform::InstallServices(std::make_unique<RecordingServices>(&messages)); }
  void TearDown() override {
    // The designer goes before the runtime it was created on. Both calls also run after tests that
    // have freed everything themselves, so both must bear being called again; they also clean up
    // when a failed ASSERT leaves a test early.
    DesignerFreeImpl();
    ZefaFreeImpl();
    // Comes last, so a message shown while freeing is still recorded.
    platform::InstallServices(std::move(saved));
  }
  // Usable only between ZefaCreateImpl and ZefaFreeImpl, since it dereferences the library's
  // project.
  TZefaProjectManager& Pm() { return *Library().Project; }
  // Needs the main form, so DesignerCreateImpl must have run.
  std::string Caption() { return Library().MainForm->windowTitle().toStdString(); }
};

TEST(ZefaMemoryStream, ReadsTheHostsBytesAndNeverWritesThem) {
  std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  ReadOnlyBuffer host(bytes);
  TOwned<TZefaMemoryStream> s(Create<TZefaMemoryStream>());
  s->SetMemory(host.Memory, 5);
  uint8_t b[8] = {};
  // Asking for 8 bytes of 5 gives a short read, not an error; at the end the next read gives 0.
  EXPECT_EQ(s->Read(b, 8), 5);
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(s->Read(b, 1), 0);
  s->SetPosition(1);
  EXPECT_EQ(s->Write(b, 3), 0);  // the page is read-only: a write would fault
  // Write reports refusal by its count of 0, while WriteBuffer turns the same refusal into an
  // exception.
  EXPECT_THROW(s->WriteBuffer(b, 3), EWriteError);
  EXPECT_THROW(s->SetSize(9), EWriteError);
  // Two before the end of 5 is position 3, which leaves two bytes for the next read.
  EXPECT_EQ(s->Seek(-2, soEnd), 3);
  EXPECT_EQ(s->Read(b, 8), 2);
  // From position 5 this would land at -5; the stream stops at 0 instead.
  EXPECT_EQ(s->Seek(-10, soCurrent), 0);
  s->SetMemory(nullptr, 7);  // no memory, no bytes
  EXPECT_EQ(s->Size(), 0);
}

TEST_F(DesignerLibraryTest, SaveSequenceAfterLoad) {
  // The second round shows that the library can be created again after it was freed, with nothing
  // left over that changes the results.
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ZefaCreateImpl(nullptr, 0);
    DesignerCreateImpl(42, nullptr, nullptr);
    ReadOnlyBuffer host(ProjectImage("First"));
    DesignerLoadImpl(host.Memory, host.Size);
    EXPECT_EQ(Caption(), "Zefa Reports 4.0 - ZefaProject");
    ASSERT_EQ(Pm().Reports.size(), 1u);

    // Starts with values that are neither null nor zero, so the checks below prove that a save
    // with nothing to store resets both outputs.
    void* buf = reinterpret_cast<void*>(1);
    int32_t size = 7;
    EXPECT_FALSE(DesignerSaveImpl(&buf, &size));  // loading leaves it unchanged
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);

    // The parameter gives the image a "Params" entry to look for, which tells an image with
    // run-time parameters from one without.
    Pm().SetParam("Customer", "Smith");
    Pm().SetDataChanged(true);
    ASSERT_TRUE(DesignerSaveImpl(&buf, &size));
    void* first = buf;
    int32_t firstSize = size;
    EXPECT_TRUE(Contains(first, firstSize, "Params"));
    // Storing parameters is not left switched on after the save; otherwise the callback's image
    // further down would carry them too.
    EXPECT_FALSE(Pm().StoreParams);

    // The save before has marked the project unchanged, so there is nothing to store now.
    EXPECT_FALSE(DesignerSaveImpl(&buf, &size));
    EXPECT_EQ(buf, nullptr);
    // Still readable (the sanitizer would catch a freed image).
    EXPECT_TRUE(Contains(first, firstSize, "ZefaProject"));

    // The callbacks' image carries no run-time parameters and marks the
    // project unchanged.
    static std::vector<uint8_t> received;
    // Both are static because the lambda below captures nothing and can reach only static
    // variables.
    static intptr_t context;
    Library().HostContext = 42;
    Pm().SetDataChanged(true);
    CallSaveProc([](void* b, int32_t n, intptr_t c) {
      // Copied inside the callback, so the checks do not depend on how long the buffer stays
      // valid.
      received.assign(static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + n);
      context = c;
    });
    EXPECT_EQ(context, 42);
    EXPECT_FALSE(Contains(received.data(), static_cast<int32_t>(received.size()), "Params"));
    EXPECT_TRUE(Contains(received.data(), static_cast<int32_t>(received.size()), "ZefaProject"));
    // Shows that the callback's save cleared the changed mark.
    EXPECT_FALSE(DesignerSaveImpl(&buf, &size));

    // The parameter is still set in the project: the callback's image left it out but did not
    // remove it, so a direct save stores it again.
    Pm().SetDataChanged(true);
    ASSERT_TRUE(DesignerSaveImpl(&buf, &size));
    EXPECT_TRUE(Contains(buf, size, "Params"));
    DesignerFreeImpl();
    EXPECT_EQ(Library().SaveStream, nullptr);
    ZefaFreeImpl();
    EXPECT_EQ(ProjectManager, nullptr);
  }
  // No step in either round showed a message box.
  EXPECT_TRUE(messages.empty());
}

TEST_F(DesignerLibraryTest, RuntimeObjectsComeFromTheLibrarysImagesAndHelpGoesToTheService) {
  // Writes each help request as one line of text, so order and arguments can be compared in a
  // single check.
  struct RecordingHelp : platform::HelpService {
    std::vector<std::string>* Out;
    explicit RecordingHelp(std::vector<std::string>* o) : Out(o) {}
    void ShowContents(const std::string& File) override { Out->push_back("contents " + File); }
    void ShowTopic(const std::string& File, const std::string& Topic) override {
      Out->push_back(File + " " + Topic);
    }
  };
  std::vector<std::string> help;
  auto savedHelp = platform::InstallHelpService(std::make_unique<RecordingHelp>(&help));
  // Registry sizes, one row for each cycle, compared once both cycles are done.
  size_t counts[2][4] = {};
  for (int cycle = 0; cycle < 2; ++cycle) {
    ZefaCreateImpl(nullptr, 0);
    ASSERT_NE(TrueTypeFontImage, nullptr);
    ASSERT_NE(DeviceFontImage, nullptr);
    EXPECT_EQ(TrueTypeFontImage->Width(), 16);
    EXPECT_EQ(DeviceFontImage->Height(), 16);
    ASSERT_NE(Library().ZoomInCursor, nullptr);
    EXPECT_FALSE(Library().ZoomInCursor->pixmap().isNull());
    DesignerCreateImpl(0, nullptr, nullptr);
    EXPECT_NE(ProjectEventHandler, nullptr);
    EXPECT_NE(ToolMenuEventHandler, nullptr);
    counts[cycle][0] = EventHandlerRegs().size();
    counts[cycle][1] = ComponentRegs().size();
    counts[cycle][2] = GroupRegs().size();
    counts[cycle][3] = ProjectEditorRegs().size();
    // Triggers the visible Help actions in menu order; the expected list below has two requests
    // for each cycle.
    for (QAction* a : Library().MainForm->HelpMenu()->actions())
      if (a->isVisible()) a->trigger();
    DesignerFreeImpl();
    ZefaFreeImpl();
    EXPECT_EQ(TrueTypeFontImage, nullptr);
    EXPECT_EQ(ProjectEventHandler, nullptr);
    EXPECT_EQ(ToolMenuEventHandler, nullptr);
  }
  // Equal counts mean that freeing removes the registrations, or that repeating them adds no
  // duplicates.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(counts[0][i], counts[1][i]) << i;
  EXPECT_GE(counts[0][0], 7u);  // the six broadcasters and the Tools menu's
  EXPECT_EQ(help, (std::vector<std::string>{"contents ZEFA.HLP", "ZEFA.HLP Main_Screen", "contents ZEFA.HLP",
                                            "ZEFA.HLP Main_Screen"}));
  // Put back before the vector help goes out of scope, because RecordingHelp holds a pointer to
  // it.
  platform::InstallHelpService(std::move(savedHelp));
}

// The measuring report and the data communication object live from
// ZefaCreate to ZefaFree; the main window hears the data system's waits,
// time-outs and connections from its start-up to its close.
TEST_F(DesignerLibraryTest, DataSystemAndMeasuringReportReachTheMainWindow) {
  ZefaCreateImpl(nullptr, 0);
  ASSERT_NE(GBaseReport, nullptr);
  ASSERT_NE(ZefaDataSystem, nullptr);
  // The project uses the library's one measuring report rather than making its own.
  EXPECT_EQ(Pm().BaseReport, GBaseReport);
  DesignerCreateImpl(0, nullptr, nullptr);
  TMainForm& form = *Library().MainForm;
  ASSERT_TRUE(ZefaDataSystem->OnProgress && ZefaDataSystem->OnTimeoutWarning && ZefaDataSystem->OnConnectionChange);
  // The handlers take this by reference and could change it; the check below finds it still 0
  // after the warning has been shown.
  uint8_t action = 0;
  // The events are raised by calling the handlers directly, so no real connection or wait is
  // needed. The light runs through 1, 2, 3, back to 1 and then 0.
  ZefaDataSystem->OnConnectionChange(ZefaDataSystem, 0);
  EXPECT_EQ(form.DataLight(), 1);
  ZefaDataSystem->OnProgress(ZefaDataSystem, 1, 300, 2, "Orders", true, action);
  EXPECT_EQ(form.DataLight(), 2);
  ZefaDataSystem->OnTimeoutWarning(ZefaDataSystem, 50, 300, 2, "Orders", true, action);
  EXPECT_EQ(form.DataLight(), 3);
  ASSERT_NE(form.TimeoutDialog(), nullptr);
  EXPECT_TRUE(form.TimeoutDialog()->isVisible());
  // The warning must not block: the call returns while the dialog is still open, and the test goes
  // on.
  EXPECT_FALSE(form.TimeoutDialog()->isModal());
  EXPECT_EQ(action, 0);
  // The false flag ends the wait. After both calls the dialog is gone and the light has returned
  // from 3 to 1.
  ZefaDataSystem->OnTimeoutWarning(ZefaDataSystem, 0, 0, 2, "Orders", false, action);
  ZefaDataSystem->OnProgress(ZefaDataSystem, 0, 0, 2, "Orders", false, action);
  EXPECT_EQ(form.TimeoutDialog(), nullptr);
  EXPECT_EQ(form.DataLight(), 1);
  ZefaDataSystem->OnConnectionChange(ZefaDataSystem, 1);
  EXPECT_EQ(form.DataLight(), 0);
  form.close();
  // The data system outlives the main window, so closing must take the handlers off; a later event
  // would otherwise reach a form that may be gone.
  EXPECT_FALSE(ZefaDataSystem->OnProgress || ZefaDataSystem->OnTimeoutWarning || ZefaDataSystem->OnConnectionChange);
  DesignerFreeImpl();
  ZefaFreeImpl();
  EXPECT_EQ(GBaseReport, nullptr);
  EXPECT_EQ(ZefaDataSystem, nullptr);
}

TEST_F(DesignerLibraryTest, FormsAreMadeInTableOrderAndFreedInReverse) {
  // Static because the members of a local class cannot use the function's automatic variables. It
  // is cleared next, since its contents survive when the test is repeated in one process.
  static std::vector<std::string> log;
  log.clear();
  struct Form : QWidget {
    std::string Name;
    Form(QWidget* Parent, std::string N) : QWidget(Parent, Qt::Window), Name(std::move(N)) { log.push_back("make " + Name); }
    ~Form() override { log.push_back("free " + Name); }
  };
  // Set in the opposite order to the one expected below, so the result shows that the table
  // decides and not the order of these calls.
  for (const char* name : {"TProjectTreeForm", "TZoomToolbarForm"})
    ASSERT_TRUE(SetDesignerFormFactory(name, [name](QWidget* p) -> QWidget* { return new Form(p, name); }));
  // A name that is not in the table is refused.
  EXPECT_FALSE(SetDesignerFormFactory("TNoSuchForm", nullptr));
  EXPECT_STREQ(DesignerForms()[0].ClassName, "TMainForm");
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  DesignerFreeImpl();
  // The factories outlast the create and free calls, so they are cleared here to keep later tests
  // from making these forms.
  SetDesignerFormFactory("TProjectTreeForm", nullptr);
  SetDesignerFormFactory("TZoomToolbarForm", nullptr);
  // Freeing in reverse lets a form made later still rely on the earlier ones while it is
  // destroyed.
  EXPECT_EQ(log, (std::vector<std::string>{"make TZoomToolbarForm", "make TProjectTreeForm", "free TProjectTreeForm",
                                           "free TZoomToolbarForm"}));
}

// Each of the library's components can be told apart by its pictures alone:
// a palette picture and a project-tree picture of its own, none shared with
// another component, and the key colour in the corners that the palette
// button and the tree each make transparent.
TEST_F(DesignerLibraryTest, EveryComponentOfTheLibraryHasPicturesOfItsOwn) {
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  const TProjectImages& images = *ProjectImages();
  std::vector<const TZefaComponentReg*> own;
  for (const auto& reg : ComponentRegs())
    if (!reg->Package) own.push_back(reg.get());
  ASSERT_GE(own.size(), 31u);  // at least the four palette groups' components
  int onPalette = 0;
  for (const TZefaComponentReg* reg : own) {
    const std::string name = reg->ComponentClass->Name();
    SCOPED_TRACE(name);
    EXPECT_EQ(reg->Bitmap.size(), QSize(24, 24));
    EXPECT_NE(reg->Bitmap, DefaultBitmap());
    // An ASSERT, because a component with the default picture would make the comparisons below
    // meaningless.
    ASSERT_NE(reg->ImageIndex, images.DefaultImage);
    const QImage& small = images.Images[static_cast<size_t>(reg->ImageIndex)];
    EXPECT_EQ(small.size(), QSize(16, 16));
    // The bottom left pixel of the 16 by 16 picture; the palette picture is checked at its top and
    // bottom left corners instead.
    EXPECT_EQ(qAlpha(small.pixel(0, 15)), 0);
    EXPECT_EQ(ButtonGlyph(reg->Bitmap).pixel(0, 0), ButtonGlyph(reg->Bitmap).pixel(0, 23));
    EXPECT_EQ(qAlpha(ButtonGlyph(reg->Bitmap).pixel(0, 0)), 0);
    for (const TZefaComponentReg* other : own) {
      // Stops at the component itself, so each pair is compared once: 31 components make 31 * 30 /
      // 2 = 465 pairs.
      if (other == reg) break;
      EXPECT_NE(reg->Bitmap, other->Bitmap) << other->ComponentClass->Name();
      EXPECT_NE(small, images.Images[static_cast<size_t>(other->ImageIndex)]) << other->ComponentClass->Name();
    }
    // Without a group a component has no palette button to look for, though its pictures were
    // still checked above.
    if (reg->Group.empty()) continue;
    ++onPalette;
    // The palette button is found by its object name, which is the component's class name.
    auto* button = Library().MainForm->findChild<QAbstractButton*>(QString::fromStdString(name));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->iconSize(), QSize(24, 24));  // shown as drawn, not scaled down
    const QImage shown = button->icon().pixmap(24, 24).toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 23)), 0);  // the key colour does not show on the button
    // Converted first so that both images have the same pixel format; the comparison then depends
    // on the pixels alone.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), ButtonGlyph(reg->Bitmap));
  }
  EXPECT_GE(onPalette, 31);
}

TEST_F(DesignerLibraryTest, QtServicesGoInOnlyOverTheDefaults) {
  ZefaCreateImpl(nullptr, 0);
  // The fixture has already installed its own services, and creating the runtime must leave them
  // in place.
  EXPECT_NE(dynamic_cast<RecordingServices*>(&platform::Services()), nullptr);
  ZefaFreeImpl();
  // Installing null brings back the defaults and hands over the recording services, which are kept
  // for the end of the test.
  auto mine = platform::InstallServices(nullptr);
  ZefaCreateImpl(nullptr, 0);
  EXPECT_NE(dynamic_cast<QtUiServices*>(&platform::Services()), nullptr);
  ZefaFreeImpl();
  // typeid compares the exact type, so this passes only with the plain default services and not
  // with a class derived from them.
  EXPECT_EQ(typeid(platform::Services()), typeid(platform::UiServices));
  // Returns the recording services, so TearDown finds the state that SetUp left.
  platform::InstallServices(std::move(mine));
}

TEST_F(DesignerLibraryTest, DamagedImageKeepsTheOpenProject) {
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  ReadOnlyBuffer good(ProjectImage("Kept"));
  DesignerLoadImpl(good.Memory, good.Size);
  // The changed mark and the made-up title are traces that a load, even one that fails halfway,
  // could wipe out; the loop checks that both survive.
  Pm().SetDataChanged(true);
  Library().MainForm->setWindowTitle("Before");
  std::vector<uint8_t> bad = ProjectImage("Other");
  // Cuts the image to nothing, to a few bytes, to half and to one byte short, so loading fails at
  // early and late points.
  for (size_t cut : {size_t{0}, size_t{3}, bad.size() / 2, bad.size() - 1}) {
    SCOPED_TRACE(cut);
    ReadOnlyBuffer host(std::vector<uint8_t>(bad.begin(), bad.begin() + static_cast<ptrdiff_t>(cut)));
    // The Impl function lets the exception out; the next test covers the entry points, which show
    // a message instead.
    EXPECT_ANY_THROW(DesignerLoadImpl(host.Memory, static_cast<int32_t>(cut)));
    ASSERT_EQ(Pm().Reports.size(), 1u);
    EXPECT_EQ(Pm().Reports[0]->GetFullName(), "Kept");
    EXPECT_EQ(Caption(), "Before");
    EXPECT_TRUE(Pm().DataChanged);
  }
}

TEST_F(DesignerLibraryTest, EntryPointsReportErrorsOnceAndReturnFailureValues) {
  // Out of order: each call shows its message and returns.
  DesignerCreate(0, nullptr, nullptr);
  // With no runtime there is no window to show, and the entry point answers 0 instead of throwing.
  EXPECT_EQ(DesignerShow(), 0);
  void* buf = reinterpret_cast<void*>(1);
  int32_t size = 5;
  EXPECT_FALSE(DesignerSave(&buf, &size));
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 0);
  // One message for each of the three calls above, so no error is reported twice.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "The designer's runtime has not been created.");
  ZefaCreate(nullptr, 0);
  DesignerCreate(0, nullptr, nullptr);
  // Now the runtime and the designer exist, so the only error is the unreadable image: 3 + 1 = 4
  // messages.
  DesignerLoad("garbage", 7);
  EXPECT_EQ(messages.size(), 4u);
  // Null output pointers are accepted: the call returns false and adds no message, as the final
  // count shows.
  EXPECT_FALSE(DesignerSave(nullptr, nullptr));
  DesignerFree();
  ZefaFree();
  EXPECT_EQ(messages.size(), 4u);
}

TEST_F(DesignerLibraryTest, ShowIsModalAndAnswersTheResult) {
  ZefaCreateImpl(nullptr, 0);
  DesignerCreateImpl(0, nullptr, nullptr);
  TMainForm* form = Library().MainForm.get();
  // Must be set up before the show call, which does not return until the form closes; the timer
  // fires inside that call's event loop.
  QTimer::singleShot(10, form, [form] { form->close(); });
  EXPECT_EQ(DesignerShowImpl(), 2);  // closed by the user
  QTimer::singleShot(10, form, [form] {
    EXPECT_TRUE(form->isModal());
    // Set before closing, so the result is 1; the first round set nothing and got 2.
    form->ModalResult = 1;
    form->close();
  });
  EXPECT_EQ(DesignerShowImpl(), 1);
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace zefa::designer
