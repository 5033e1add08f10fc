/*
 * Gives the classes marked with it default visibility, so other binaries can link to them.
 */
#ifndef ORVO_SERVER_EXPORT_H
#define ORVO_SERVER_EXPORT_H

#define ORVO_SERVER_EXPORT __attribute__( ( visibility( "default" ) ) )

#endif
