// The module source generated for a project item: the components become
// module variables and each assigned event a function whose body is the
// event's text.
#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_event.h"
#include "script/cpu_module.h"

namespace zefa {

namespace {

std::string EventUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A sorted list without duplicates, compared without case.
// Names in order without case, each once (the first added of a spelling);
// sorted once when read, since an item may import hundreds of others.
struct TNameList {
  std::vector<std::pair<std::string, std::string>> Entries;  // upper case, as added
  void Add(const std::string& Name) { Entries.emplace_back(EventUpper(Name), Name); }
  std::vector<std::string> Names() {
    std::stable_sort(Entries.begin(), Entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < Entries.size(); ++i)
      if (i == 0 || Entries[i].first != Entries[i - 1].first) names.push_back(Entries[i].second);
    return names;
  }
};

std::string ClassModule(const std::string& ClassName) {
  std::string module;
  FindZefaClassModule(ClassName, module);
  return module;
}

// The nearest class in the ancestry that scripts know; a class without one
// is declared as the base component class.
std::string ScriptClass(const TClassInfo& Class) {
  for (const TClassInfo* c = &Class; c; c = c->Parent())
    if (!ClassModule(c->Name()).empty()) return c->Name();
  return "TZefaComponent";
}

bool IsProjectItem(TComponent* c) {
  auto* z = dynamic_cast<TZefaComponent*>(c);
  return z && z->HasRole(zrProjectItem);
}

class TSourceWriter {
 public:
  int32_t Lines = 0;
  std::string Text;
  void Line(const std::string& s = {}) {
    Text += s;
    Text += "\r\n";
    ++Lines;
  }
  void Imports(const std::vector<std::string>& Names) {
    Line();
    Line("import");
    for (std::size_t k = 0; k < Names.size(); ++k) Line("  " + Names[k] + (k + 1 < Names.size() ? "," : ";"));
  }
};

// The lines of a body as a string list takes them: CR, LF or CR LF end a
// line, and a final line end adds no empty line.
std::vector<std::string> BodyLines(const std::string& Body) {
  std::vector<std::string> lines;
  std::size_t k = 0;
  while (k < Body.size()) {
    const std::size_t end = Body.find_first_of("\r\n", k);
    if (end == std::string::npos) {
      lines.push_back(Body.substr(k));
      break;
    }
    lines.push_back(Body.substr(k, end - k));
    k = end + 1;
    if (Body[end] == '\r' && k < Body.size() && Body[k] == '\n') ++k;
  }
  return lines;
}

// The event properties of a component holding an event object, in the
// order of their names.
std::vector<std::pair<std::string, TZefaEvent*>> EventsOf(TZefaComponent* Component) {
  std::vector<std::pair<std::string, TZefaEvent*>> events;
  for (const TPropInfo* p : Component->ClassType().Props()) {
    if (p->Kind() != tkClass || !p->GetObj) continue;
    if (auto* e = dynamic_cast<TZefaEvent*>(GetObjectProp(Component, *p))) events.emplace_back(p->Name, e);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return EventUpper(a.first) < EventUpper(b.first); });
  return events;
}

}  // namespace

void TZCPUModule::GenerateEventSource() {
  Source.clear();
  EventList.clear();
  SourceRefs.clear();
  auto* item = dynamic_cast<TZefaComponent*>(ProjectItem);
  if (!item) return;
  std::vector<TZefaComponent*> owned;
  for (int i = 0; i < item->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TZefaComponent*>(item->Components(i))) owned.push_back(c);

  TSourceWriter w;
  const std::string moduleName = zefa::ModuleName(item);
  w.Line("module " + moduleName + ";");
  w.Line();
  w.Line("definition");

  TNameList defImports;
  for (const char* m : {"SYSFUNC", "ZFCLASS", "ZFDATA"}) defImports.Add(m);
  for (TZefaComponent* c : owned) {
    const std::string m = ClassModule(c->ClassType().Name());
    if (!m.empty()) defImports.Add(EventUpper(m));
  }
  w.Imports(defImports.Names());

  bool varWritten = false;
  auto variable = [&](TZefaComponent* c) {
    if (!varWritten) {
      w.Line();
      w.Line("var");
      varWritten = true;
    }
    w.Line("  " + c->Name() + ": " + ScriptClass(c->ClassType()) + ";");
  };
  for (TZefaComponent* c : owned)
    if (!c->Name().empty()) variable(c);
  if (item->HasRole(zrProjectManager)) variable(item);

  w.Line();
  w.Line("implementation");

  TNameList implImports;
  TComponent* start = item->HasRole(zrProjectManager) || item->HasRole(zrReport) ? item : item->Owner();
  while (start) {
    for (int i = 0; i < start->ComponentCount(); ++i) {
      TComponent* c = start->Components(i);
      if (c != item && IsProjectItem(c)) implImports.Add(zefa::ModuleName(static_cast<TZefaComponent*>(c)));
    }
    if (!IsProjectItem(start->Owner())) break;
    start = start->Owner();
  }
  if (auto* top = dynamic_cast<TZefaComponent*>(start)) implImports.Add(zefa::ModuleName(top));
  if (!implImports.Entries.empty()) w.Imports(implImports.Names());

  w.Line();
  w.Line("var ParamString: string;");
  w.Line("    ParamFloat: extended;");

  for (TZefaComponent* c : owned) {
    if (c->Name().empty()) continue;
    for (const auto& [property, event] : EventsOf(c)) {
      const std::string function = c->Name() + "_" + property;
      SourceRefs.push_back(event);
      EventList.emplace_back(function, event);
      const bool isString = dynamic_cast<TZefaStringEvent*>(event) != nullptr;
      const bool isFloat = dynamic_cast<TZefaFloatEvent*>(event) != nullptr;
      w.Line();
      w.Line("function " + function + ";");
      w.Line("var Self: " + ScriptClass(c->ClassType()) + ";");
      if (isString) w.Line("    Value: string;");
      if (isFloat) w.Line("    Value: extended;");
      w.Line("begin");
      w.Line("  Self := " + c->Name() + ";");
      if (isString) w.Line("  Value := ParamString;");
      if (isFloat) w.Line("  Value := ParamFloat;");
      event->FirstLine = w.Lines + 1;
      for (const std::string& line : BodyLines(event->Body)) w.Line("  " + line);
      if (isString) w.Line("  ParamString := Value;");
      if (isFloat) w.Line("  ParamFloat := Value;");
      w.Line("end " + function + ";");
    }
  }
  w.Line();
  w.Line("end " + moduleName + ";");
  Source = std::move(w.Text);
}

}  // namespace zefa
