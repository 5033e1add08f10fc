/*
 * Settles who deletes an object that both Python and native code can reach, and keeps wrappers
 * alive while they are needed. A hand-over runs in a fixed order: orvoPrepareOffers() replaces
 * held objects by copies or refuses, the caller then makes the native call, and orvoSettleOffers()
 * passes accepted objects on through orvoGiveToHolder(). The state between calls sits on the
 * wrappers themselves, as sip parents and as extra references under negative keys. Whatever
 * touches Python objects here needs the interpreter lock.
 */
#include "sipAPI_core.h"

namespace
{
    // The key of the extra reference that marks a wrapper whose object a
    // native holder was given.
    const int kHandedOver = -110;

    void markHandedOver(PyObject *wrapper)
    {
        if (PyObject_TypeCheck(wrapper, sipSimpleWrapper_Type))
            sipKeepReference(wrapper, kHandedOver, Py_True);
    }
}

PyObject *orvoBorrowed(void *cpp, const sipTypeDef *td, PyObject *owner)
{
    PyObject *o = sipConvertFromType(cpp, td, nullptr);
    if (o && o != Py_None && owner)
        sipKeepReference(o, -100, owner);
    return o;
}

bool orvoItemWrappers(PyObject *sequence, int count, QList<PyObject *> &wrappers)
{
    PyObject *fast = PySequence_Fast(sequence, "a sequence is expected");
    if (!fast)
        return false;
    // A list comes back from PySequence_Fast() as itself, so its length may differ from the count
    // taken when the items were converted.
    const bool sized = PySequence_Fast_GET_SIZE(fast) == count;
    for (Py_ssize_t i = 0; sized && i < count; ++i)
    {
        PyObject *item = PySequence_Fast_GET_ITEM(fast, i);
        // The item is borrowed from the sequence; the added reference keeps it alive after the
        // sequence is released, until the caller gives it up with orvoReleaseWrappers().
        Py_INCREF(item);
        wrappers << item;
    }
    Py_DECREF(fast);
    if (!sized)
        PyErr_SetString(PyExc_TypeError, "the sequence changed while it was handed over");
    return sized;
}

void *orvoKeptIndexPointer(PyObject *model, PyObject *object)
{
    if (!object || object == Py_None)
        return nullptr;
    if (model)
    {
        PyObject *kept = PyObject_GetAttrString(model, "_orvoIndexObjects");
        if (!kept)
        {
            PyErr_Clear();
            kept = PyDict_New();
            if (kept && PyObject_SetAttrString(model, "_orvoIndexObjects", kept) < 0)
                PyErr_Clear();
        }
        if (kept && PyDict_Check(kept))
        {
            // Keyed by address rather than by the object, so unhashable objects such as lists can
            // be kept, equal objects stay apart, and the same object given again adds no entry.
            if (PyObject *key = PyLong_FromVoidPtr(object))
            {
                if (PyDict_SetItem(kept, key, object) < 0)
                    PyErr_Clear();
                Py_DECREF(key);
            }
        }
        Py_XDECREF(kept);
    }
    return object;
}

PyObject *orvoNewDomElement(QDomElement *element)
{
    const QDomDocument document = element->ownerDocument();
    PyObject *o = sipConvertFromNewType(element, sipType_QDomElement, nullptr);
    if (o && !document.isNull())
    {
        PyObject *kept = sipConvertFromNewType(new QDomDocument(document), sipType_QDomDocument, nullptr);
        if (!kept)
        {
            Py_DECREF(o);
            return nullptr;
        }
        // The handle shares the element's document instead of duplicating its tree. Once the local
        // reference is dropped, the element's wrapper keeps the handle.
        sipKeepReference(o, -103, kept);
        Py_DECREF(kept);
    }
    return o;
}

PyObject *orvoNewObject(void *cpp, const sipTypeDef *td)
{
    if (!cpp)
    {
        Py_INCREF(Py_None);
        return Py_None;
    }
    if (PyObject *o = sipGetPyObject(cpp, td))
    {
        // sipGetPyObject() gives a borrowed reference. The new one is taken before the transfer,
        // which may drop the reference the native side held, perhaps the last.
        Py_INCREF(o);
        sipTransferBack(o);
        return o;
    }
    return sipConvertFromNewType(cpp, td, nullptr);
}

void orvoGiveToHolder(PyObject *wrapper, PyObject *owner)
{
    if (!wrapper || wrapper == Py_None)
        return;
    // Py_None: the native side holds a reference, which the generated
    // subclass's destructor gives up.
    if (sipIsDerived(reinterpret_cast<sipSimpleWrapper *>(wrapper)))
        sipTransferTo(wrapper, Py_None);
    else
        sipTransferTo(wrapper, owner);
    // The mark matters for a wrapper tied to owner: orvoHeldElsewhere() needs it to tell this
    // parent from one given to a constructor. A wrapper passed to Py_None has no parent and counts
    // as held without it.
    markHandedOver(wrapper);
}

namespace
{
    void keepPythonChildren(sipSimpleWrapper *sw)
    {
        if (!PyObject_TypeCheck(reinterpret_cast<PyObject *>(sw), sipWrapper_Type) || sipIsPyOwned(sw) || !sipGetAddress(sw))
            return;
        // Collected first and transferred afterwards, because sipTransferTo() takes a child out of
        // the list and clears the links the loop follows.
        QList<PyObject *> made;
        for (sipWrapper *c = reinterpret_cast<sipWrapper *>(sw)->first_child; c; c = c->sibling_next)
            if (sipIsDerived(&c->super))
                made << reinterpret_cast<PyObject *>(c);
        for (PyObject *c : made)
            sipTransferTo(c, Py_None);
    }
}

void orvoKeepPythonChildren(const sipTypeDef *holder)
{
    orvoRegisterEventHandler(sipEventCollectingWrapper, holder, reinterpret_cast<void *>(keepPythonChildren));
}

// Unlike orvoGiveToHolder(), this ties an object made in Python to owner's wrapper too;
// orvoKeepPythonChildren() covers holders whose wrapper goes first.
void orvoTransferToHolder(PyObject *wrapper, PyObject *owner)
{
    if (!wrapper || wrapper == Py_None)
        return;
    sipTransferTo(wrapper, owner);
    markHandedOver(wrapper);
}

bool orvoHeldElsewhere(PyObject *wrapper, PyObject *owner)
{
    if (!PyObject_TypeCheck(wrapper, sipSimpleWrapper_Type) || sipIsPyOwned(reinterpret_cast<sipSimpleWrapper *>(wrapper)))
        return false;
    PyObject *parent = PyObject_TypeCheck(wrapper, sipWrapper_Type)
                       ? reinterpret_cast<PyObject *>(reinterpret_cast<sipWrapper *>(wrapper)->parent) : nullptr;
    if (!parent)
        return true;
    // The holder's own object is the holder's to take again (or not).
    if (parent == owner)
        return false;
    // A parent without the mark is the one the constructor was given.
    PyObject *mark = sipGetReference(wrapper, kHandedOver);
    // sipGetReference() returns a new reference. After its release the pointer is compared with
    // null but not followed.
    Py_XDECREF(mark);
    return mark != nullptr;
}

bool orvoPrepareOffers(PyObject *owner, OrvoOffer *offers, int count)
{
    QList<PyObject *> seen;
    bool ok = true;
    int i = 0;
    for (; ok && i < count; ++i)
    {
        OrvoOffer &o = offers[i];
        // Set before anything can fail: offered differing from original is how the clean-up below
        // and orvoSettleOffers() recognise a copy.
        o.offered = o.original;
        PyObject *w = o.wrapper && o.wrapper != Py_None ? o.wrapper : nullptr;
        if (!o.original)
            continue;
        const bool held = o.standing == OrvoOffer::Held
                          || (o.standing == OrvoOffer::ByWrapper && w && orvoHeldElsewhere(w, owner));
        // An object given twice could pass to the holder only once; one
        // that another holder has is copied for each place.
        if (w && seen.contains(w) && !held)
        {
            PyErr_Format(PyExc_ValueError, "the same %s is given twice", Py_TYPE(w)->tp_name);
            ok = false;
            break;
        }
        if (w)
            seen << w;
        if (!held)
            continue;
        void *copy = nullptr;
        // When the copy throws, orvoCall() has already set the Python error; when the copy
        // function returns null, the error is set below.
        if (o.copy && !orvoCall([&] { copy = o.copy(o.original, w); }))
        {
            ok = false;
            break;
        }
        if (!copy)
        {
            if (w)
                orvoRefuseHeldObject(w);
            else
                PyErr_SetString(PyExc_ValueError, "the object already belongs to another holder and cannot be copied");
            ok = false;
            break;
        }
        o.offered = copy;
    }
    // A refusal leaves the loop before i is raised: if the third offer fails, i is 2 and offers 0
    // and 1 are undone.
    if (!ok)
    {
        // Nothing changes hands: the copies made so far go.
        for (int j = 0; j < i; ++j)
        {
            if (offers[j].offered != offers[j].original)
                offers[j].destroy(offers[j].offered);
            offers[j].offered = offers[j].original;
        }
    }
    return ok;
}

void orvoSettleOffers(PyObject *owner, OrvoOffer *offers, int count, bool accepted)
{
    for (int i = 0; i < count; ++i)
    {
        OrvoOffer &o = offers[i];
        if (!o.offered)
            continue;
        // An accepted copy needs nothing more: the holder owns it, and the wrapper stays with the
        // original object.
        if (o.offered != o.original)
        {
            if (!accepted)
                o.destroy(o.offered);
        }
        else if (accepted && o.standing != OrvoOffer::Kept && o.wrapper && o.wrapper != Py_None
                 && PyObject_TypeCheck(o.wrapper, sipSimpleWrapper_Type)
                 && sipGetAddress(reinterpret_cast<sipSimpleWrapper *>(o.wrapper)))
        {
            // (A holder that deleted what it was given leaves a wrapper
            // without an object: nothing passes.)
            orvoGiveToHolder(o.wrapper, owner);
        }
    }
}

bool orvoWrapsExactly(PyObject *wrapper, const std::type_info &type)
{
    if (!wrapper || !PyObject_TypeCheck(wrapper, sipSimpleWrapper_Type)
        || !sipIsDerived(reinterpret_cast<sipSimpleWrapper *>(wrapper)))
        return false;
    const sipWrapperType *wt = reinterpret_cast<const sipWrapperType *>(Py_TYPE(wrapper));
    if (wt->wt_user_type || !wt->wt_td)
        return false;
    int status = 0;
    // type.name() is mangled: 11QDomElement becomes QDomElement, which can be compared with sip's
    // name. The buffer comes from malloc(), hence std::free(), which also takes the null of a
    // failure.
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const bool same = name && status == 0 && std::strcmp(name, sipTypeName(wt->wt_td)) == 0;
    std::free(name);
    return same;
}

void orvoRefuseHeldObject(PyObject *wrapper)
{
    PyErr_Format(PyExc_ValueError, "the %s already belongs to another holder and cannot be copied; "
                 "hand over an object of its own", Py_TYPE(wrapper)->tp_name);
}

PyObject *orvoUnownedResult(PyObject *result)
{
    if (result && PyObject_TypeCheck(result, sipSimpleWrapper_Type) && !sipIsPyOwned((sipSimpleWrapper *)result))
    {
        PyErr_Format(PyExc_ValueError, "the %s returned already belongs to another holder", Py_TYPE(result)->tp_name);
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

bool orvoKeyIndex(int index, int count)
{
    // Negative positions do not count from the end: -1 with a count of 3 is a KeyError.
    if (index >= 0 && index < count)
        return true;
    if (PyObject *key = PyLong_FromLong(index))
    {
        PyErr_SetObject(PyExc_KeyError, key);
        Py_DECREF(key);
    }
    return false;
}

void orvoNameKeyError(const QString &name)
{
    const QByteArray text = name.toUtf8();
    if (PyObject *key = PyUnicode_FromStringAndSize(text.constData(), text.size()))
    {
        PyErr_SetObject(PyExc_KeyError, key);
        Py_DECREF(key);
    }
}

void orvoNullsAsNone(QList<QVariant> &values)
{
    for (QVariant &v : values)
        if (v.isNull())
            v = QVariant();
}

int orvoLowBits(PyObject *value)
{
    // 0xFFFFFFFF and -1 both give -1, and 4294967301 gives 5. A failed conversion gives -1 too, so
    // callers tell it apart with PyErr_Occurred().
    return static_cast<int>(static_cast<quint32>(PyLong_AsUnsignedLongLongMask(value)));
}
