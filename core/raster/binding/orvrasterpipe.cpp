/*
 * Finds the Python wrapper of a pipe element, and the position an element would take by its role.
 */
#include "sipAPI_core.h"

#include "raster/orvrasterdataprovider.h"

PyObject *orvoPipeWrapper(OrvRasterInterface *iface)
{
    if (!iface)
        return nullptr;
    // A provider's wrapper holds the address of the whole provider.
    if (OrvRasterDataProvider *provider = dynamic_cast<OrvRasterDataProvider *>(iface))
        return sipGetPyObject(provider, sipType_OrvRasterDataProvider);
    return sipGetPyObject(iface, sipType_OrvRasterInterface);
}

int orvoPipeRoleIndex(const OrvRasterPipe *pipe, OrvRasterInterface *iface)
{
    const OrvRasterPipe::Role role = OrvRasterPipe::interfaceRole(iface);
    int idx = -1;
    // The scan runs to the end, so the last element of that role wins; an unknown role skips it
    // and gives -1.
    for (int i = 0; role != OrvRasterPipe::UnknownRole && i < pipe->size(); ++i)
        if (OrvRasterPipe::interfaceRole(pipe->at(i)) == role)
            idx = i;
    return idx;
}
