#include "sipAPI_core.h"

#include "runtime/binding/orvheldobjects.h"

namespace
{
    int pythonObjectType()
    {
        static const int type = QMetaType::type("PyQt_PyObject");
        return type;
    }
}

bool orvoOwnedByPython(void *cpp, const sipTypeDef *td)
{
    PyObject *wrapper = sipGetPyObject(cpp, td);
    return wrapper && sipIsPyOwned(reinterpret_cast<sipSimpleWrapper *>(wrapper));
}

bool orvoHoldsPythonObject(const QVariant &value)
{
    return pythonObjectType() != QMetaType::UnknownType && value.userType() == pythonObjectType();
}

int orvoVisitHeldObject(const QVariant &value, visitproc visit, void *arg)
{
    if (!orvoHoldsPythonObject(value))
        return 0;
    // The payload is shared between copies of the variant: only a payload
    // of this variant alone is this variant's reference.
    const QVariant::DataPtr &d = const_cast<QVariant &>(value).data_ptr();
    if (d.is_shared && d.data.shared->ref.loadRelaxed() != 1)
        return 0;
    // PyQt's PyQt_PyObject: one member, the object it holds a reference to.
    PyObject *object = *static_cast<PyObject *const *>(value.constData());
    Py_VISIT(object);
    return 0;
}
