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

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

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
  // Copies Source into this object; the default asks Source to do it.
  virtual void Assign(TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest);
};

}  // namespace zefa
