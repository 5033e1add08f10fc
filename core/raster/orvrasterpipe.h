#ifndef ORVRASTERPIPE_H
#define ORVRASTERPIPE_H

#include <QVector>

#include "runtime/orvo_core_export.h"

class OrvBrightnessContrastFilter;
class OrvHueSaturationFilter;
class OrvRasterDataProvider;
class OrvRasterInterface;
class OrvRasterNuller;
class OrvRasterProjector;
class OrvRasterRenderer;
class OrvRasterResampleFilter;

/**
 * The chain of raster interfaces through which a raster layer turns its
 * provider's data into an image. The pipe owns its elements and links each
 * to the nearest element before it that is on as its input. Elements that
 * set() places by their role follow in this order: provider, nuller,
 * renderer, brightness/contrast, hue/saturation, resampler, projector (the
 * nuller works on data values, the filters on colours).
 */
class ORVO_CORE_EXPORT OrvRasterPipe
{
  public:
    enum Role
    {
      UnknownRole = 0,
      ProviderRole = 1,
      RendererRole = 2,
      BrightnessRole = 3,
      ResamplerRole = 4,
      ProjectorRole = 5,
      NullerRole = 6,
      HueSaturationRole = 7
    };

    OrvRasterPipe() = default;
    //! A pipe of clones of the other's elements.
    OrvRasterPipe( const OrvRasterPipe &other );
    OrvRasterPipe &operator=( const OrvRasterPipe & ) = delete;
    ~OrvRasterPipe();

    //! The role of an interface by its class.
    static Role interfaceRole( OrvRasterInterface *iface );

    /**
     * Puts iface at idx (0 to size()) and takes it when every element
     * accepts its new input; otherwise leaves the pipe as it was (the
     * caller keeps iface) and returns false.
     */
    bool insert( int idx, OrvRasterInterface *iface );
    /**
     * Replaces the element at idx by iface and deletes the old one; false
     * (the caller keeps iface, the pipe is unchanged) when idx is out of
     * range or the elements do not accept their inputs.
     */
    bool replace( int idx, OrvRasterInterface *iface );
    /**
     * Places iface by its role: in place of the element of that role, or
     * at its place in the role order. False (the caller keeps iface) for an
     * interface of no known role or one the elements do not accept.
     */
    bool set( OrvRasterInterface *iface );
    //! As replace(), but the old element is handed to the caller (null on failure).
    OrvRasterInterface *swap( int idx, OrvRasterInterface *iface );
    //! As remove(), but the element is handed to the caller (null on failure).
    OrvRasterInterface *takeAt( int idx );
    //! Removes and deletes the element at idx; false out of range or when the rest cannot be linked.
    bool remove( int idx );
    bool remove( OrvRasterInterface *iface );

    int size() const { return mInterfaces.size(); }
    //! Position of an element; -1 when the pipe does not hold it.
    int indexOf( OrvRasterInterface *iface ) const { return mInterfaces.indexOf( iface ); }
    //! The element at idx; null out of range.
    OrvRasterInterface *at( int idx ) const { return idx >= 0 && idx < mInterfaces.size() ? mInterfaces.at( idx ) : nullptr; }
    //! The last element; null for an empty pipe.
    OrvRasterInterface *last() const { return mInterfaces.isEmpty() ? nullptr : mInterfaces.last(); }

    //! Whether the element at idx may be switched: any but the provider and the renderer.
    bool canSetOn( int idx, bool on ) const;
    //! Switches the element at idx on or off (an element off is passed by).
    bool setOn( int idx, bool on );

    OrvRasterDataProvider *provider() const;
    OrvRasterRenderer *renderer() const;
    OrvRasterResampleFilter *resampleFilter() const;
    OrvBrightnessContrastFilter *brightnessFilter() const;
    OrvHueSaturationFilter *hueSaturationFilter() const;
    OrvRasterNuller *nuller() const;
    OrvRasterProjector *projector() const;

  private:
    //! Links the elements of list; false when one refuses its input.
    static bool connect( const QVector<OrvRasterInterface *> &list );
    //! Makes list the pipe's elements when they link; the old links are restored otherwise.
    bool adopt( const QVector<OrvRasterInterface *> &list );
    OrvRasterInterface *byRole( Role role ) const;
    //! Position of a role in the role order.
    static int rank( Role role );

    QVector<OrvRasterInterface *> mInterfaces;
};

#endif
