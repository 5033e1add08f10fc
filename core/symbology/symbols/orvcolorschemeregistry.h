#ifndef ORVCOLORSCHEMEREGISTRY_H
#define ORVCOLORSCHEMEREGISTRY_H

#include <QList>
#include <QSharedPointer>

#include "symbology/symbols/orvcolorscheme.h"

/**
 * A list of colour schemes. Schemes are shared: a copy of a registry, or a
 * registry filled from the application's, holds the same scheme objects,
 * and a scheme is deleted when the last registry holding it lets it go. A
 * scheme removed from a registry is kept alive for the rest of the run, so
 * whoever still refers to it may go on using it.
 */
class ORVO_CORE_EXPORT OrvColorSchemeRegistry
{
  public:
    OrvColorSchemeRegistry() = default;
    OrvColorSchemeRegistry( const OrvColorSchemeRegistry &other ) = default;
    OrvColorSchemeRegistry &operator=( const OrvColorSchemeRegistry &other ) = default;
    virtual ~OrvColorSchemeRegistry() = default;

    //! The application's registry, with the default and the user's schemes.
    static OrvColorSchemeRegistry *instance();

    //! Adds the schemes of the application's registry that this one lacks.
    void populateFromInstance();
    //! Adds the recent, standard and project colour schemes.
    void addDefaultSchemes();
    //! Adds a scheme for every palette file in the user's palettes folder.
    void addUserSchemes();
    //! Takes scheme over (null and a scheme already held are ignored).
    void addColorScheme( OrvColorScheme *scheme );
    bool removeColorScheme( OrvColorScheme *scheme );
    QList<OrvColorScheme *> schemes() const;
    QList<OrvColorScheme *> schemes( OrvColorScheme::SchemeFlag flag ) const;

  private:
    QList<QSharedPointer<OrvColorScheme>> mSchemes;
};

#endif
