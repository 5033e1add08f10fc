/*
 * Builds a new Python reference from a QVariant, making common scalars and Latin-1 text directly
 * through the Python C API and leaving the rest to sip's QVariant conversion.
 */
#include "sipAPI_core.h"

PyObject *orvoVariantToPython( const QVariant &v )
{
    if ( v.isNull() )
    {
        Py_INCREF( Py_None );
        return Py_None;
    }
    // The plain kinds of attribute values are made here, as PyQt makes
    // them; any other (and text beyond Latin-1) goes through PyQt.
    switch ( v.userType() )
    {
        case QMetaType::Bool:
            return PyBool_FromLong( v.toBool() );
        case QMetaType::Int:
            return PyLong_FromLong( v.toInt() );
        case QMetaType::UInt:
            return PyLong_FromUnsignedLong( v.toUInt() );
        case QMetaType::LongLong:
            return PyLong_FromLongLong( v.toLongLong() );
        case QMetaType::ULongLong:
            return PyLong_FromUnsignedLongLong( v.toULongLong() );
        case QMetaType::Double:
            return PyFloat_FromDouble( v.toDouble() );
        case QMetaType::QString:
        {
            const QString *text = static_cast<const QString *>( v.constData() );
            const int n = text->size();
            const QChar *chars = text->constData();
            // ORing the code units is enough to test both limits, since 0x7f and 0xff are unbroken
            // runs of one bits: 0x41 and 0xe9 give 0xe9, so the text fits one byte per character
            // but is not ASCII, and the string is made with 0xff.
            ushort widest = 0;
            for ( int i = 0; i < n; ++i )
                widest |= chars[i].unicode();
            if ( widest > 0xff )
                break;
            PyObject *o = PyUnicode_New( n, widest > 0x7f ? 0xff : 0x7f );
            if ( !o )
                return nullptr;
            Py_UCS1 *data = PyUnicode_1BYTE_DATA( o );
            for ( int i = 0; i < n; ++i )
                data[i] = static_cast<Py_UCS1>( chars[i].unicode() );
            return o;
        }
        default:
            break;
    }
    QVariant *copy = new QVariant( v );
    // The call takes over the copy only when it succeeds; after a failure it still belongs to this
    // function.
    PyObject *o = sipConvertFromNewType( copy, sipType_QVariant, Py_None );
    if ( !o )
        delete copy;
    return o;
}
