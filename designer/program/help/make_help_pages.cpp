// Writes the designer's help pages from the registries, at build time, so
// that they name what the program registers and never go stale:
//
//   make_help_pages OUTPUT_FOLDER
//
// index.html (the contents), Main_Screen.html (the main window), one page
// per component class, Class_<name>.html, titled by the name the palette
// gives the component and naming its class and its published properties
// with the descriptions the property panel shows, and one page per property
// name, <name>.html, for the help on the property being edited. The file
// names are the designer's help topics.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "designer/core/palette_names.h"
#include "runtime/classes/format.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/units.h"

using namespace zefa;

namespace {

// Changes ASCII letters only, whatever the locale. Names pass through it before they serve as
// keys, so a lookup finds a property however its registration spelled the case.
std::string Upper(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

// Escapes plain text for use between tags and inside attributes. The single quote is left as it
// is, so attributes built with this must stand in double quotes.
std::string Html(const std::string& S) {
  std::string out;
  for (char c : S) switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  return out;
}

// Filled by the callbacks that main installs and only read afterwards. Classes are told apart by
// the address of their class info, not by name.
struct TRegistered {
  std::vector<std::pair<std::string, const TClassInfo*>> Components;  // palette group, class
  std::map<std::pair<const TClassInfo*, std::string>, std::string> Descs;  // by upper-case name
  std::map<const TClassInfo*, std::set<std::string>> Hidden;              // upper-case names
} Reg;

// Splits a list at semicolons and drops empty pieces, so "Left;;Top" gives LEFT and TOP and an
// empty list gives an empty set. Blanks are not trimmed: a name written after "; " keeps its blank
// and would match no property.
std::set<std::string> Names(const std::string& List) {
  std::set<std::string> out;
  size_t start = 0;
  // A start equal to the size still gets one round, with an empty last piece that is not inserted;
  // the step past the end then stops the loop.
  while (start <= List.size()) {
    size_t end = List.find(';', start);
    if (end == std::string::npos) end = List.size();
    if (end > start) out.insert(Upper(List.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

// As the property panel finds it: the class's own, else an ancestor's, up
// to the base component class.
std::string Description(const TClassInfo* Class, const std::string& Prop) {
  const std::string name = Upper(Prop);
  for (const TClassInfo* c = Class; c; c = c->Parent()) {
    auto it = Reg.Descs.find({c, name});
    if (it != Reg.Descs.end()) return it->second;
    // The check comes after the lookup, so descriptions registered for the base component class
    // itself still count, while those of its ancestors do not.
    if (c == &TZefaComponent::StaticClass()) break;
  }
  return "No description available.";
}

// Hiding is inherited: a name hidden by one ancestor stays hidden in every descendant, with no way
// to show it again. Unlike the search for a description, this one goes up to the root class.
bool IsHidden(const TClassInfo* Class, const std::string& Prop) {
  const std::string name = Upper(Prop);
  for (const TClassInfo* c = Class; c; c = c->Parent()) {
    auto it = Reg.Hidden.find(c);
    if (it != Reg.Hidden.end() && it->second.count(name)) return true;
  }
  return false;
}

// An event shows the word "event" instead of the name of its method type, and a property without
// type information gets an empty cell.
std::string TypeText(const TPropInfo& P) {
  if (!P.PropType) return "";
  if (P.PropType->Kind == tkMethod) return "event";
  return P.PropType->Name;
}

// Put into every page, so each one stands on its own without a separate style sheet.
const char* kStyle =
    "<style>body{font-family:sans-serif;max-width:60em;margin:2em auto;padding:0 1em;line-height:1.4}"
    "table{border-collapse:collapse;width:100%}td,th{border:1px solid #ccc;padding:.3em .5em;vertical-align:top;"
    "text-align:left}th{background:#eef2f8}code{font-size:95%}</style>";

// Title is plain text and is escaped here, in both places. Body goes in as it is, so the caller
// must have escaped whatever text it put there.
std::string Page(const std::string& Title, const std::string& Body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Html(Title) + "</title>" +
         kStyle + "</head><body>\n<p><a href=\"index.html\">Contents</a></p>\n<h1>" + Html(Title) + "</h1>\n" + Body +
         "</body></html>\n";
}

// Replaces an old file of the same name. A short write or a failed flush counts as a failure; the
// flush is there so that a full disk shows now and not when the file closes, where nobody would
// see it. The bytes go out unchanged, so Text has to be UTF-8, as the page head declares.
bool Write(const QDir& Out, const std::string& File, const std::string& Text) {
  QFile f(Out.filePath(QString::fromStdString(File)));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(Text.data(), static_cast<qint64>(Text.size())) != static_cast<qint64>(Text.size()) || !f.flush()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

// Finished markup with its entities already written out, so it must not pass through Html. It is
// written by hand, unlike the class and property pages, and has to be changed here when menus or
// keys change.
const char* kMainScreen =
    "<p>The designer's main window holds everything a report is made with.</p>\n"
    "<h2>Menus</h2>\n<ul>"
    "<li><b>Project</b>: new, open, reopen, save and save as a project file; import and export "
    "its items; add reports, global pages, report pages and data objects; execute the current report.</li>"
    "<li><b>Edit</b>: undo a delete, cut, copy, paste and delete the selected components; the preferences.</li>"
    "<li><b>Zoom</b>: the zoom tool, zooming in and out, to the selection, the page width, the whole page "
    "or a set factor.</li>"
    "<li><b>Tools</b>: which toolbars and tool windows are shown.</li>"
    "<li><b>Help</b>: these pages. <b>Help &gt; Designer</b> and the key <b>F1</b> open the page of the "
    "property being edited, of the first selected component's class, or this page when nothing is selected.</li>"
    "</ul>\n<h2>The palette</h2>\n"
    "<p>The tabs at the top hold the components to place and the toolbars (Project, Zoom, Designer, "
    "Alignment, Colors, Lines, Fills, Fonts and others). Choose a component, then click or drag on the page "
    "to place it; with Shift held the choice stays for further placements.</p>\n"
    "<h2>The page designer</h2>\n"
    "<p>The page of the current report with its rulers. A click selects a component, Shift+click adds to "
    "the selection, a drag on the empty page selects with a rubber band; the handles of a single selected "
    "component resize it. Ctrl+click centres the view on the point.</p>\n"
    "<h2>Keys on the page</h2>\n<ul>"
    "<li><b>Ctrl+Left</b>, <b>Ctrl+Right</b>, <b>Ctrl+Up</b> and <b>Ctrl+Down</b> move the selection by the nudge "
    "distance set in the preferences.</li>"
    "<li><b>Shift+Left</b> and <b>Shift+Right</b> make it narrower and wider, <b>Shift+Up</b> and "
    "<b>Shift+Down</b> shorter and taller.</li>"
    "<li>The arrow keys alone do not move it. <b>Delete</b> deletes the selection, <b>Escape</b> selects the "
    "parent of the selected component, <b>Ctrl+Z</b> brings back what was deleted last.</li>"
    "<li>Every other key works through the shortcut table (<b>Edit &gt; Preferences &gt; Shortcuts</b>), where "
    "the commands' keys can be changed.</li></ul>\n"
    "<h2>Tool windows</h2>\n"
    "<p>The <b>Property Panel</b> shows the properties of the selection and a description of the current "
    "one; the <b>Project Tree</b> shows the reports, pages, components and data objects of the project. "
    "They dock at either side of the window or float above it.</p>\n";

}  // namespace

// Returns 2 for wrong usage, 1 when the folder or a page could not be written and 0 when all pages
// are out, so that a build step can stop on failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  // Lets the tool run on a build machine without a display. A platform already set in the
  // environment wins, and the variable must be set before the application object, which reads it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  InitializeUnits();
  // This callback and the two after it must be in place before CallRegisters, because the
  // registrations arrive through them and are what fills Reg.
  RegisterZefaComponentsProc = [](const std::string& Group, const TZefaClassList& Classes) {
    for (const TClassInfo* c : Classes)
      if (c) {
        RegisterClass(*c);
        Reg.Components.emplace_back(Group, c);
      }
  };
  SetPropDescProc = [](const TClassInfo* Class, const std::string& Prop, const std::string& Text) {
    // A later text for the same class and property replaces the earlier one.
    Reg.Descs[{Class, Upper(Prop)}] = Text;
  };
  RegisterZefaPropertiesProc = [](const TClassInfo* Class, const std::string&, const std::string&, const std::string&,
                                  const std::string& Hidden) {
    // Assigned, not merged: if a class registers its properties twice, the hidden names of the
    // last call hold.
    if (Class) Reg.Hidden[Class] = Names(Hidden);
  };
  CallRegisters("ZFCL");

  // Classes by palette group, each once, in the order they were registered.
  std::vector<std::string> groups;
  // The map finds a group's classes but sorts by name, so the separate vector of group names keeps
  // the order of registration.
  std::map<std::string, std::vector<const TClassInfo*>> byGroup;
  std::set<const TClassInfo*> seen;
  for (const auto& [group, cls] : Reg.Components) {
    // A class registered under two groups stays in the first one and gets a single page.
    if (!seen.insert(cls).second) continue;
    const std::string g = group.empty() ? "Other components" : group;
    // This has to be asked before the next line, whose lookup creates the entry; after it, no
    // group would ever look new.
    if (!byGroup.count(g)) groups.push_back(g);
    byGroup[g].push_back(cls);
  }
  // The palette's groups first, the components without a palette button last.
  std::stable_partition(groups.begin(), groups.end(), [](const std::string& G) { return G != "Other components"; });
  // Property name -> the classes that publish it, with their descriptions.
  std::map<std::string, std::vector<std::pair<const TClassInfo*, std::string>>> byProp;
  std::map<std::string, std::string> propSpelling;

  // Collects the result of every write. With &= each Write still runs after one has failed, so a
  // single run reports all the files that cannot be written.
  bool ok = true;
  // Grows with each group in the loop below, which is why the index page is written last.
  std::string contents = "<ul><li><a href=\"Main_Screen.html\">The main screen</a></li></ul>\n";
  for (const std::string& g : groups) {
    contents += "<h2>" + Html(g) + "</h2>\n<ul>";
    for (const TClassInfo* cls : byGroup[g]) {
      const std::string title = designer::PaletteName(cls->Name()) + " component";
      contents += "<li><a href=\"Class_" + Html(cls->Name()) + ".html\">" + Html(title) + "</a> (<code>" +
                  Html(cls->Name()) + "</code>)</li>";
      std::string rows;
      for (const TPropInfo* p : cls->Props()) {
        // Skipped before anything is recorded, so a hidden property is missing from the property
        // pages too, and one hidden in all its classes gets no page.
        if (IsHidden(cls, p->Name)) continue;
        // Looked up for this class, so one property can have a different text on each component;
        // the same text goes to its property page.
        const std::string desc = Description(cls, p->Name);
        rows += "<tr><td><a href=\"" + Html(p->Name) + ".html\"><code>" + Html(p->Name) + "</code></a></td><td>" +
                Html(TypeText(*p)) + "</td><td>" + Html(desc) + "</td></tr>\n";
        const std::string key = Upper(p->Name);
        // The first spelling met gives the property page its file name and title; classes that
        // spell it in another case are gathered on that same page.
        if (!propSpelling.count(key)) propSpelling[key] = p->Name;
        byProp[key].emplace_back(cls, desc);
      }
      std::string body = "<p>Class <code>" + Html(cls->Name()) + "</code>";
      // The parent may be a class that was not registered and so has no page, hence its name
      // without a link.
      if (cls->Parent()) body += ", descends from <code>" + Html(cls->Parent()->Name()) + "</code>";
      body += ".</p>\n";
      body += "<h2>Published properties</h2>\n<table><tr><th>Property</th><th>Type</th><th>Description</th></tr>\n" +
              rows + "</table>\n";
      ok &= Write(out, "Class_" + cls->Name() + ".html", Page(title, body));
    }
    contents += "</ul>\n";
  }
  // Runs after all groups, since the classes that share a property can be spread over several of
  // them. Pages come in the order of the upper-case names, the rows in each in the order of the
  // contents.
  for (const auto& [key, uses] : byProp) {
    const std::string& name = propSpelling[key];
    std::string body = "<table><tr><th>Component</th><th>Description</th></tr>\n";
    for (const auto& [cls, desc] : uses)
      body += "<tr><td><a href=\"Class_" + Html(cls->Name()) + ".html\">" + Html(designer::PaletteName(cls->Name())) +
              "</a> (<code>" + Html(cls->Name()) + "</code>)</td><td>" +
              Html(desc) + "</td></tr>\n";
    body += "</table>\n";
    ok &= Write(out, name + ".html", Page(name + " property", body));
  }
  ok &= Write(out, "Main_Screen.html", Page("The main screen", kMainScreen));
  ok &= Write(out, "index.html", Page("Zefa designer help", contents));
  return ok ? 0 : 1;
}
