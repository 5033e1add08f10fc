#ifndef ORVO_BINDING_RUNTIME_ORVBINDING_H
#define ORVO_BINDING_RUNTIME_ORVBINDING_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "runtime/binding/orvwrappedsequence.h"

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

// Look-ups by key that Python sees as a mapping's: whether index is one of
// count positions, else false with KeyError (the index as decimal text) set;
// and KeyError for a name that is missing (the name as bytes).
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

// Checks that each given wrapper (None allowed) belongs to Python and
// appears once, so that handing the objects to a new holder cannot leave two
// owners. Sets ValueError and returns false otherwise.
bool orvoAreFree(std::initializer_list<PyObject *> wrappers);

// Hands the given wrappers (None allowed) to a native holder: checks that
// they are free, runs call() (which gives the native objects to the holder)
// and passes each wrapper to owner.
template<typename F>
bool orvoAdopt(PyObject *owner, std::initializer_list<PyObject *> wrappers, F call)
{
    if (!orvoAreFree(wrappers))
        return false;
    call();
    for (PyObject *w : wrappers)
        orvoGiveToHolder(w, owner);
    return true;
}

// The wrappers of the given native items (null items skipped); false with
// ValueError set when one already belongs to another holder than the
// current one, whose children are held, or is given twice.
template<class T>
bool orvoFreeItems(const QList<T *> &items, const sipTypeDef *td, const QList<T *> &held, QList<PyObject *> &wrappers)
{
    for (T *item : items)
    {
        if (!item || held.contains(item))
            continue;
        PyObject *o = sipGetPyObject(item, td);
        if (!o || wrappers.contains(o) || !sipIsPyOwned((sipSimpleWrapper *)o))
        {
            PyErr_SetString(PyExc_ValueError, "a node already belongs to another node or list, or is given twice");
            return false;
        }
        wrappers << o;
    }
    return true;
}

// The object to hand to a native owner: the object itself when Python owns
// it, else (it belongs to another holder) a copy.
template<class T>
T *orvoPartFor(T *part, PyObject *wrapper)
{
    if (!part)
        return nullptr;
    if (wrapper && wrapper != Py_None && sipIsOwnedByPython(reinterpret_cast<sipSimpleWrapper *>(wrapper)))
        return part;
    return static_cast<T *>(part->clone());
}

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

// A copy of part for a second native owner: its clone(), or a copy made by
// its class's copy constructor where part is of that class itself (not of a
// subclass, which the copy would slice); null otherwise.
template<class T>
T *orvoCopyForHolder(T *part)
{
    if constexpr (orvo_detail::HasClone<T>::value)
        return static_cast<T *>(part->clone());
    else if constexpr (std::is_copy_constructible<T>::value)
    {
        // A class with virtual members is copied only as itself: a copy of
        // a subclass's object (one made in Python among them) would slice it.
        if constexpr (std::is_polymorphic<T>::value)
        {
            if (typeid(*part) != typeid(T))
                return nullptr;
        }
        return new T(*part);
    }
    else
        return nullptr;
}

// Sets ValueError for an object that another native holder owns and that
// cannot be copied.
void orvoRefuseHeldObject(PyObject *wrapper);

// Hands wrapper's object to owner's (sipTransferTo()) and notes that a
// native holder has it.
void orvoTransferToHolder(PyObject *wrapper, PyObject *owner);

// Whether wrapper's object belongs to a native holder other than owner's:
// one that a getter lent (its wrapper has no parent), or one handed to a
// holder before (orvoTransferToHolder(), orvoGiveToHolder()). An object
// Python owns does not, nor one whose wrapper only has the parent its
// constructor was given (a layout item made for a layout, which adds it).
bool orvoHeldElsewhere(PyObject *wrapper, PyObject *owner);

// The rule of every /Transfer/ argument that the generated wrappers parse
// (see cmake/sipannotations.py). An object that no other native holder has
// is handed over as the annotation says: its wrapper passes to transferTo
// (none: the caller does it) and 1 is returned. An object that another
// holder owns would get two owners that both delete it: part becomes a
// copy of it for the new holder, which owns the copy alone, and 0 is
// returned; -1 with ValueError set where the class cannot be copied.
template<class T>
int orvoHandOver(T *&part, PyObject *wrapper, PyObject *transferTo)
{
    if (!part || !wrapper || wrapper == Py_None)
        return 1;
    if (!orvoHeldElsewhere(wrapper, transferTo))
    {
        if (transferTo)
            orvoTransferToHolder(wrapper, transferTo);
        return 1;
    }
    T *copy = nullptr;
    if (!orvoCall([&] { copy = orvoCopyForHolder(part); }))
        return -1;
    if (!copy)
    {
        orvoRefuseHeldObject(wrapper);
        return -1;
    }
    part = copy;
    return 0;
}

// The items of a list argument for a native holder, handed over as
// orvoHandOver() hands one object (a /Transfer, GetWrapper/ list, whose
// parse leaves them as they were): sequence is the Python sequence items
// was converted from, item for item. Each item another holder owns becomes
// a copy for the new holder, the others pass to transferTo. False with the
// Python error set (TypeError for a None item, ValueError for one that
// cannot be copied), and nothing changed, where one cannot be handed over.
bool orvoItemWrappers(PyObject *sequence, int count, QList<PyObject *> &wrappers);

template<class T>
bool orvoHandOverItems(QList<T *> &items, PyObject *sequence, PyObject *transferTo)
{
    QList<PyObject *> wrappers;
    if (!orvoItemWrappers(sequence, items.size(), wrappers))
        return false;
    QList<T *> handed = items;
    QList<int> copied;
    bool ok = true;
    for (int i = 0; ok && i < items.size(); ++i)
    {
        if (!items.at(i))
        {
            PyErr_SetString(PyExc_TypeError, "an item handed over is None");
            ok = false;
        }
        else if (orvoHeldElsewhere(wrappers.at(i), transferTo))
        {
            T *copy = nullptr;
            ok = orvoCall([&] { copy = orvoCopyForHolder(items.at(i)); });
            if (ok && !copy)
            {
                orvoRefuseHeldObject(wrappers.at(i));
                ok = false;
            }
            if (copy)
            {
                handed[i] = copy;
                copied << i;
            }
        }
    }
    if (!ok)
    {
        for (int i : copied)
            delete handed.at(i);
    }
    else
    {
        for (int i = 0; i < items.size(); ++i)
            if (!copied.contains(i))
                orvoTransferToHolder(wrappers.at(i), transferTo);
        items = handed;
    }
    orvoReleaseWrappers(wrappers);
    return ok;
}

// After a native owner was offered a part: a Python-owned part it accepted
// passes to owner; a copy it refused is deleted.
template<class T>
void orvoSettlePart(T *original, PyObject *wrapper, T *offered, bool accepted, PyObject *owner)
{
    if (!offered)
        return;
    if (offered != original)
    {
        if (!accepted)
            delete offered;
        return;
    }
    if (accepted)
        orvoGiveToHolder(wrapper, owner);
}

// A part for a native owner that always takes it.
template<class T>
T *orvoTakePart(T *part, PyObject *wrapper, PyObject *owner)
{
    T *offered = orvoPartFor(part, wrapper);
    orvoSettlePart(part, wrapper, offered, true, owner);
    return offered;
}

// The objects of a Python sequence for a native owner that takes them all
// (a copy of each one that another holder has).
template<class T>
bool orvoTakeParts(PyObject *seq, const sipTypeDef *type, PyObject *owner, QList<T *> &out)
{
    QList<void *> items;
    QList<PyObject *> wrappers;
    if (!orvoBorrowWrappedSequence(seq, type, false, items, wrappers))
        return false;
    for (int i = 0; i < items.size(); ++i)
        out << orvoTakePart(static_cast<T *>(items.at(i)), wrappers.at(i), owner);
    orvoReleaseWrappers(wrappers);
    return true;
}

// Hands child (wrapper: its Python object, or None) to a native holder
// whose set() replaces the child it held (old) and deletes it. The new child
// must belong to Python (ValueError otherwise, so that no object gets two
// native owners), unless it is the one held already. When Python still has
// a wrapper of the old child, take() makes the holder give it up instead and
// the wrapper owns it from then on, so the wrapper never dangles.
template<class T, typename Take, typename Set>
bool orvoReplaceChild(PyObject *owner, PyObject *wrapper, T *child, T *old, const sipTypeDef *td, Take take, Set set)
{
    if (child && child == old)
        return true;
    if (wrapper && wrapper != Py_None && !sipIsPyOwned((sipSimpleWrapper *)wrapper))
    {
        PyErr_Format(PyExc_ValueError, "the %s already belongs to another holder", sipTypeName(td));
        return false;
    }
    if (old)
    {
        if (PyObject *w = sipGetPyObject(old, td))
        {
            take();
            sipTransferBack(w);
        }
    }
    set();
    orvoGiveToHolder(wrapper, owner);
    return true;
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
