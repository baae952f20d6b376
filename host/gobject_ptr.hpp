#pragma once
// Owning handles for GLib allocations and GObject references.
#include <glib-object.h>

#include <memory>

namespace tf::host {

struct GObjectUnref {
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

}  // namespace tf::host

namespace tf::host {

// A heap object handed to a C callback as its user data: box() gives up the
// unique_ptr's ownership to the callback, and the matching destroy notify
// takes it back and frees it.
template <class T>
gpointer box(std::unique_ptr<T> p) {
    return p.release();
}
template <class T>
void unbox_and_free(gpointer p) {
    std::unique_ptr<T> owned(static_cast<T*>(p));
}
template <class T>
void unbox_and_free_closure(gpointer p, GClosure*) {
    unbox_and_free<T>(p);
}

}  // namespace tf::host
