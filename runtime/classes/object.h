// Root classes and the two-phase life cycle.
//
// Objects are made by `Create<T>(...)`, which runs the constructor and then
// `afterConstruction()`, and freed by `free()`, which runs
// `beforeDestruction()` before `delete`. Whatever needs the most-derived class
// at either end of an object's life belongs in those two.
#pragma once
#include <functional>
#include <string>
#include <utility>

namespace zefa {

class TClassInfo;
class TFiler;

// Called with every object as it is destroyed, however it goes (set by the
// script engine, whose object handles must stop working with the object).
class TObject;
extern void (*ObjectGoneHook)(TObject* Object);

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() {
    if (ObjectGoneHook) ObjectGoneHook(this);
  }

  virtual void afterConstruction() {}
  virtual void beforeDestruction() {}

  // Frees the object (nothing for null). Safe to call through a base pointer.
  void free() {
    if (freeing_) return;
    freeing_ = true;
    beforeDestruction();
    delete this;
  }
  bool IsFreeing() const { return freeing_; }

  // The class record (type_registry.h); every class with published
  // properties or a name in files declares its own with ZF_CLASS.
  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  std::string ClassName() const;
  bool InheritsFrom(const TClassInfo& Class) const;

 private:
  bool freeing_ = false;
};

template <class T, class... Args>
T* Create(Args&&... args) {
  T* obj = new T(std::forward<Args>(args)...);
  try {
    obj->afterConstruction();
  } catch (...) {
    obj->free();
    throw;
  }
  return obj;
}

inline void FreeAndNil(TObject*& obj) {
  TObject* o = obj;
  obj = nullptr;
  if (o) o->free();
}

template <class T>
void FreeAndNil(T*& obj) {
  T* o = obj;
  obj = nullptr;
  if (o) o->free();
}

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  // Copies Source into this object; the default asks Source to do it.
  virtual void Assign(TPersistent* Source);
  // Properties the object stores beside its published ones (filer.h);
  // the default defines none.
  virtual void DefineProperties(TFiler* Filer) {}

 protected:
  virtual void AssignTo(TPersistent* Dest);
  // Raises EConvertError "Cannot assign a <source> to a <this class>".
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace zefa
