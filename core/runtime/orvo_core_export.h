/*
 * Defines the mark that keeps a symbol visible outside its shared library.
 */
#ifndef ORVO_CORE_EXPORT_H
#define ORVO_CORE_EXPORT_H

#define ORVO_CORE_EXPORT __attribute__( ( visibility( "default" ) ) )

#endif
