#ifndef ORVO_BINDING_RUNTIME_ORVBINDING_H
#define ORVO_BINDING_RUNTIME_ORVBINDING_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "runtime/binding/orvwrappedsequence.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <QDomDocument>
#include <QDomElement>
#include <QGuiApplication>
#include <QList>
#include <QVariant>
#include <QVector>

// Runs call() as a generated wrapper does. A native exception becomes the
// Python exception a generated wrapper raises for it (OrvCsException for a
// coordinate system failure, the runtime's unknown-exception error
// otherwise); false then. orvoCall keeps the interpreter lock, as the
// wrappers do by default; orvoCallReleased lets other Python threads run
// meanwhile, for long calls only (as /ReleaseGIL/ does).
template<typename F>
bool orvoCallWith(F call, bool release)
{
    std::exception_ptr failure;
    PyThreadState *saved = release ? PyEval_SaveThread() : nullptr;
    try
    {
        call();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (saved)
        PyEval_RestoreThread(saved);
    if (!failure)
        return true;
    void *state = nullptr;
    while (sipExceptionHandler handler = sipNextExceptionHandler(&state))
        if (handler(failure))
            return false;
    sipRaiseUnknownException();
    return false;
}

template<typename F>
bool orvoCall(F call)
{
    return orvoCallWith(call, false);
}

template<typename F>
bool orvoCallReleased(F call)
{
    return orvoCallWith(call, true);
}

// Runs call() as orvoCallReleased() does, for a call that reads features on
// the caller's behalf (values, a selection, an index) and whose answer read
// short would pass for the data's: when a read failed meanwhile (in the
// thread's Record of failed reads, OrvReadFailures), OSError with the read's
// error, as a Python loop over the features raises it; false then.
template<typename Record, typename F>
bool orvoCallReading(F call)
{
    Record reads;
    if (!orvoCallReleased(call))
        return false;
    if (!reads.occurred())
        return true;
    PyErr_SetString(PyExc_OSError, reads.first().toUtf8().constData());
    return false;
}

// Look-ups by key that Python sees as a mapping's: whether index is one of
// count positions, else false with KeyError set; and KeyError for a name
// that is missing. The error holds the key given (the int, the str), as a
// dict's does.
bool orvoKeyIndex(int index, int count);

void orvoNameKeyError(const QString &name);

// Values for Python: a null of any type becomes an invalid variant, which
// reaches Python as None (PyQt5 gives a null number as 0).
void orvoNullsAsNone(QList<QVariant> &values);

// Runs call() as orvoCallWith() does once a QGuiApplication exists, which
// pixmaps, icons and font measures need; RuntimeError otherwise.
template<typename F>
bool orvoGuiCall(F call, bool release = true)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        PyErr_SetString(PyExc_RuntimeError, "a QGuiApplication must exist before pixmaps are made");
        return false;
    }
    return orvoCallWith(call, release);
}

// Wraps a child that owner keeps (no ownership for Python); the wrapper
// keeps owner alive, so the child cannot outlive its holder.
PyObject *orvoBorrowed(void *cpp, const sipTypeDef *td, PyObject *owner);

// A Python list of the children, each kept as by orvoBorrowed().
template<class T>
PyObject *orvoBorrowedList(const QList<T *> &items, const sipTypeDef *td, PyObject *owner)
{
    PyObject *l = PyList_New(items.size());
    if (!l)
        return nullptr;
    for (int i = 0; i < items.size(); ++i)
    {
        PyObject *o = orvoBorrowed(items.at(i), td, owner);
        if (!o)
        {
            Py_DECREF(l);
            return nullptr;
        }
        PyList_SET_ITEM(l, i, o);
    }
    return l;
}

// The internal pointer of an index that Python makes with a model's
// createIndex(): the address of object (none for a null or None object).
// The object stays alive with model's wrapper, so the pointer never refers
// to a freed object; an integer is kept like any object and never taken
// for an address.
void *orvoKeptIndexPointer(PyObject *model, PyObject *object);

// A new DOM element for Python to own (the generated wrappers of methods that
// return one call this, see cmake/sipannotations.py). Qt's elements do not
// keep their document alive, so the wrapper holds a handle on the element's
// document: Python may drop the document an XML writer built the element
// with, and still change and write the element.
PyObject *orvoNewDomElement(QDomElement *element);

// A new object for Python to own: its existing wrapper when it has one
// (an object a Python override made and handed over), else a new wrapper;
// None for null.
PyObject *orvoNewObject(void *cpp, const sipTypeDef *td);

// The result of a Python override of a virtual whose caller takes the
// object it returns (/Factory/, see cmake/sipannotations.py): an object
// another native holder already has is refused with ValueError (two owners
// would delete it twice), and the result is dropped; null then, with the
// error set, for the virtual's error handler to report.
PyObject *orvoUnownedResult(PyObject *result);

// Hands the wrapper of an object (None allowed) to a native holder. An
// object made in Python, whose Python half the core may call (overrides,
// attributes), then lives as long as the native object does, however short
// owner's wrapper lives (a holder a getter handed out); any other wrapper is
// tied to owner's.
void orvoGiveToHolder(PyObject *wrapper, PyObject *owner);

// For a holder type whose wrappers Python may drop while the native object
// lives on: when such a wrapper goes, the objects made in Python that were
// handed to it (generated /Transfer/ ties them to it) pass to the native
// side as by orvoGiveToHolder(), rather than dying with it.
void orvoKeepPythonChildren(const sipTypeDef *holder);

namespace orvo_detail
{
  template<class T, class = void>
  struct HasClone : std::false_type
  {
  };
  template<class T>
  struct HasClone<T, std::void_t<decltype( std::declval<T &>().clone() )>> : std::true_type
  {
  };
}

// Whether wrapper is the Python object of an instance of the class of type
// made in Python, of that class itself: not of a class written in Python,
// nor of a native subclass (its native half is then the class's own
// subclass that calls Python, which adds no state).
bool orvoWrapsExactly(PyObject *wrapper, const std::type_info &type);

// A copy of part (wrapper: its Python object, or null) for a second native
// owner: its clone(), or a copy made by its class's copy constructor where
// part is of that class itself (not of a subclass, which the copy would
// slice); null otherwise.
template<class T>
T *orvoCopyForHolder(T *part, PyObject *wrapper = nullptr)
{
    if constexpr (orvo_detail::HasClone<T>::value)
        return static_cast<T *>(part->clone());
    else if constexpr (std::is_copy_constructible<T>::value)
    {
        // A class with virtual members is copied only as itself: a copy of
        // a subclass's object (one made in Python among them) would slice it.
        if constexpr (std::is_polymorphic<T>::value)
        {
            if (typeid(*part) != typeid(T) && !orvoWrapsExactly(wrapper, typeid(T)))
                return nullptr;
        }
        return new T(*part);
    }
    else
        return nullptr;
}

// Hands wrapper's object to owner's (sipTransferTo()) and notes that a
// native holder has it.
void orvoTransferToHolder(PyObject *wrapper, PyObject *owner);

// Whether wrapper's object belongs to a native holder other than owner's:
// one that a getter lent (its wrapper has no parent), or one handed to a
// holder before (orvoTransferToHolder(), orvoGiveToHolder()). An object
// Python owns does not, nor one whose wrapper only has the parent its
// constructor was given (a layout item made for a layout, which adds it).
bool orvoHeldElsewhere(PyObject *wrapper, PyObject *owner);

// One object offered to a native holder, as the hand-over rule below sees
// it: the caller's object (null: None), its Python object (null where it
// has none), how to copy it for the holder (null where its class cannot be
// copied) and to delete such a copy, and what the holder is then given.
struct OrvoOffer
{
    enum Standing
    {
        ByWrapper, // its wrapper tells whether another holder has it
        Kept,      // the holder has it already: given as it is, nothing changes owner
        Held,      // another holder has it, whatever its wrapper says
    };
    void *original;
    PyObject *wrapper;
    void *(*copy)(void *, PyObject *);
    void (*destroy)(void *);
    Standing standing;
    void *offered;
};

// The one rule of every object handed to a native holder (owner: the
// holder's wrapper; None or null for a holder Python cannot see), for the
// generated parse of /Transfer/ arguments and for every hand-written
// hand-over alike. An object no native holder has is given as it is and
// passes to the holder once the holder took it. An object that another
// holder has would get two owners that both delete it: the holder is given
// a copy of its own, and the call is refused with ValueError only where the
// class cannot be copied. The same object twice in one call is refused with
// ValueError, unless each place gets a copy. An object the holder has
// already is its own to take again (the caller may say so: Kept); None
// stays None. Where one offer is refused, nothing is copied or handed
// over. orvoPrepareOffers() decides (false with the Python error set);
// orvoSettleOffers() completes once the holder answered: each object of
// Python's that the holder accepted passes to owner (orvoGiveToHolder());
// a copy that the holder did not accept is deleted.
bool orvoPrepareOffers(PyObject *owner, OrvoOffer *offers, int count);
void orvoSettleOffers(PyObject *owner, OrvoOffer *offers, int count, bool accepted);

// Sets ValueError for an object that another native holder owns and that
// cannot be copied.
void orvoRefuseHeldObject(PyObject *wrapper);

namespace orvo_detail
{
  template<class T>
  void *copyFor(void *part, PyObject *wrapper)
  {
      return orvoCopyForHolder(static_cast<T *>(part), wrapper);
  }

  template<class T>
  void destroy(void *part)
  {
      if constexpr (std::is_destructible<T>::value)
          delete static_cast<T *>(part);
  }

  template<class T>
  OrvoOffer offer(T *part, PyObject *wrapper, OrvoOffer::Standing standing = OrvoOffer::ByWrapper)
  {
      const bool copyable = orvo_detail::HasClone<T>::value || std::is_copy_constructible<T>::value;
      return OrvoOffer{part, wrapper, copyable ? &copyFor<T> : nullptr, &destroy<T>, standing, part};
  }

  // Runs call() (void, or whether the holder accepted what it was given)
  // and settles the offers by its answer.
  template<typename F>
  void giveTo(PyObject *owner, OrvoOffer *offers, int count, F call)
  {
      bool accepted = true;
      if constexpr (std::is_void<decltype(call())>::value)
          call();
      else
          accepted = call();
      orvoSettleOffers(owner, offers, count, accepted);
  }
}

// One argument for orvoHandOver(): the caller's pointer (set to what the
// holder is to be given before call() runs) and its Python object.
template<class T>
struct OrvoPart
{
    T *&part;
    PyObject *wrapper;
    OrvoOffer::Standing standing;
};

template<class T>
OrvoPart<T> orvoPart(T *&part, PyObject *wrapper, OrvoOffer::Standing standing = OrvoOffer::ByWrapper)
{
    return OrvoPart<T>{part, wrapper, standing};
}

// Hands the given parts to a native holder by the rule above: each part
// becomes what the holder is to be given (itself or a copy), then call()
// gives them to the holder and answers whether it accepted them (a call
// returning nothing always does). False, with the Python error set and
// call() not run, where the rule refuses one.
template<typename F, class... T>
bool orvoHandOver(PyObject *owner, F call, OrvoPart<T>... parts)
{
    OrvoOffer offers[] = {orvo_detail::offer(parts.part, parts.wrapper, parts.standing)...};
    const int count = sizeof...(T);
    if (!orvoPrepareOffers(owner, offers, count))
        return false;
    int i = 0;
    ((parts.part = static_cast<T *>(offers[i++].offered)), ...);
    orvo_detail::giveTo(owner, offers, count, call);
    return true;
}

// The same for a list of parts (wrappers: their Python objects, item for
// item); items the holder has already (kept) are given as they are.
template<class T, typename F>
bool orvoHandOverList(PyObject *owner, QList<T *> &items, const QList<PyObject *> &wrappers, F call,
                      const QList<T *> &kept = QList<T *>())
{
    QVector<OrvoOffer> offers;
    offers.reserve(items.size());
    for (int i = 0; i < items.size(); ++i)
        offers << orvo_detail::offer(items.at(i), wrappers.value(i),
                                     kept.contains(items.at(i)) ? OrvoOffer::Kept : OrvoOffer::ByWrapper);
    if (!orvoPrepareOffers(owner, offers.data(), offers.size()))
        return false;
    for (int i = 0; i < items.size(); ++i)
        items[i] = static_cast<T *>(offers.at(i).offered);
    orvo_detail::giveTo(owner, offers.data(), offers.size(), call);
    return true;
}

// The rule for a /Transfer/ argument that the generated wrappers parse (see
// cmake/sipannotations.py), which hands the object over before the call:
// part becomes what the holder is to be given. 1 where it is the object
// itself, which passes to transferTo (none: the caller does it once the
// holder exists, by orvoTransferToHolder()); 0 where it is a copy, which the
// holder owns alone; -1 with ValueError set where the rule refuses it.
template<class T>
int orvoHandOver(T *&part, PyObject *wrapper, PyObject *transferTo)
{
    OrvoOffer offer = orvo_detail::offer(part, wrapper);
    if (!orvoPrepareOffers(transferTo, &offer, 1))
        return -1;
    if (offer.offered != part)
    {
        part = static_cast<T *>(offer.offered);
        return 0;
    }
    if (transferTo && part)
        orvoTransferToHolder(wrapper, transferTo);
    return 1;
}

// The items of a list argument whose hand-written code takes the Python
// sequence (/Transfer, GetWrapper/ or /GetWrapper/), handed over by the rule
// through call() as orvoHandOverList() does: sequence is the Python sequence
// items was converted from, item for item. A None item is refused with
// TypeError.
bool orvoItemWrappers(PyObject *sequence, int count, QList<PyObject *> &wrappers);

template<class T, typename F>
bool orvoHandOverItems(PyObject *owner, QList<T *> &items, PyObject *sequence, F call,
                       const QList<T *> &kept = QList<T *>())
{
    if (items.contains(nullptr))
    {
        PyErr_SetString(PyExc_TypeError, "an item handed over is None");
        return false;
    }
    QList<PyObject *> wrappers;
    if (!orvoItemWrappers(sequence, items.size(), wrappers))
        return false;
    const bool ok = orvoHandOverList(owner, items, wrappers, call, kept);
    orvoReleaseWrappers(wrappers);
    return ok;
}

// The same for an argument that takes any iterable of objects of type
// (SIP_PYOBJECT): the items are converted first (TypeError for one of
// another type, or None), then handed over.
template<class T, typename F>
bool orvoHandOverSequence(PyObject *owner, PyObject *seq, const sipTypeDef *type, QList<T *> &items, F call)
{
    QList<void *> found;
    QList<PyObject *> wrappers;
    if (!orvoBorrowWrappedSequence(seq, type, false, found, wrappers))
        return false;
    items.clear();
    for (void *p : found)
        items << static_cast<T *>(p);
    const bool ok = orvoHandOverList(owner, items, wrappers, call);
    orvoReleaseWrappers(wrappers);
    return ok;
}

// Hands child (wrapper: its Python object, or None) by the rule to a native
// holder whose set() replaces the child it held (old) and deletes it; the
// child held already stays as it is. When Python still has a wrapper of the
// old child, take() makes the holder give it up instead and the wrapper
// owns it from then on, so the wrapper never dangles.
template<class T, typename Take, typename Set>
bool orvoReplaceChild(PyObject *owner, PyObject *wrapper, T *&child, T *old, const sipTypeDef *td, Take take, Set set)
{
    if (child && child == old)
        return true;
    return orvoHandOver(owner, [&] {
        if (old)
        {
            if (PyObject *w = sipGetPyObject(old, td))
            {
                take();
                sipTransferBack(w);
            }
        }
        set();
    }, orvoPart(child, wrapper));
}

// Sets a record's field that owns its child from a Python value (None:
// null) as orvoReplaceChild() hands a child over: the replaced child goes back
// to Python, or is deleted when Python has no object for it. 0, or 1 with
// the Python error set, as a %SetCode's sipErr wants.
template<class T>
int orvoSetChild(PyObject *value, T *&field, const sipTypeDef *td, PyObject *record)
{
    int err = 0;
    T *child = reinterpret_cast<T *>(sipForceConvertToType(value, td, nullptr, 0, nullptr, &err));
    if (err)
        return 1;
    return orvoReplaceChild(record, value, child, field, td, [&] { field = nullptr; }, [&] { delete field; field = child; }) ? 0 : 1;
}

// The objects of a Python sequence, borrowed for the length of a call.
template<class T>
bool orvoBorrowItems(PyObject *seq, const sipTypeDef *type, QList<T *> &out)
{
    QList<void *> items;
    QList<PyObject *> wrappers;
    if (!orvoBorrowWrappedSequence(seq, type, false, items, wrappers))
        return false;
    for (void *p : items)
        out << static_cast<T *>(p);
    orvoReleaseWrappers(wrappers);
    return true;
}

// The value of an integer or enumeration field of a record whose fields the
// engine reads leniently (the class annotation /LenientFields/, see
// cmake/sipannotations.py): the low 32 bits of any integer (an enumeration keeps
// values no member has). For anything else, -1 with the Python error set.
int orvoLowBits(PyObject *value);

// The same for a field whose native type the generator cannot assign to:
// 0, or 1 with the Python error set, as a %SetCode's sipErr wants.
template<typename T>
int orvoSetLowBits(PyObject *value, T &field)
{
    const int v = orvoLowBits(value);
    if (PyErr_Occurred())
        return 1;
    field = static_cast<T>(v);
    return 0;
}

// Points a record's pointer field at the object value wraps (None: null).
// The record's wrapper keeps the object alive as long as it points to it.
// TypeError for anything else; 0 or 1 as orvoSetLowBits().
template<class T>
int orvoSetKeptPointer(PyObject *value, T *&field, const sipTypeDef *td, PyObject *record, int key)
{
    int err = 0;
    T *p = reinterpret_cast<T *>(sipForceConvertToType(value, td, nullptr, 0, nullptr, &err));
    if (err)
        return 1;
    field = p;
    if (record)
        sipKeepReference(record, key, value);
    return 0;
}

#endif
