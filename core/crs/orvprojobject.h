#ifndef ORVPROJOBJECT_H
#define ORVPROJOBJECT_H

#include <memory>

#include <proj.h>

//! Destroys a PROJ object.
struct OrvProjDeleter
{
  void operator()( PJ *pj ) const { proj_destroy( pj ); }
};

//! Owns a PROJ object (null when PROJ made none).
using OrvProjPtr = std::unique_ptr<PJ, OrvProjDeleter>;

#endif
