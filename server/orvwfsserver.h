#ifndef ORVWFSSERVER_H
#define ORVWFSSERVER_H

#include <QDomDocument>

#include "server/orvservicecontext.h"
#include "types/orvrectangle.h"

class OrvVectorLayer;

class OrvWFSProjectParser;

/**
 * The feature service (WFS 1.0.0 and 1.1.0) for one request.
 */
class OrvWfsServer
{
  public:
    explicit OrvWfsServer( OrvServiceContext &context );
    void executeRequest();

    //! Whether \a request names an operation of the feature service that the map service does not have.
    static bool ownsRequest( const QString &request );

    //! The most features GetFeature answers with when the project sets no "WFS/MaxFeatures".
    static const int DEFAULT_MAX_FEATURES = 1000000;

  private:
    void getCapabilities();
    /**
     * The version of the capabilities a GetCapabilities with AcceptVersions
     * asks for, the first of its list that the service offers, set as the
     * request's VERSION; a list that holds none fails the request.
     */
    void negotiateVersion();
    void describeFeatureType();
    void getFeature();
    /**
     * A request given as the XML body of a POST: a Transaction, or a
     * GetCapabilities, DescribeFeatureType or GetFeature (one Query) read
     * into the parameters of its key-value form. The body's version holds.
     */
    void xmlRequest( const QString &body );
    //! Runs the transaction \a body and answers with its response.
    void transaction( const QString &body );
    //! The filter capabilities of \a version: what the filters of the server evaluate.
    static QDomElement filterCapabilities( QDomDocument &doc, const QString &version );
    QString version() const;
    //! BBOX= in \a layer's CRS.
    OrvRectangle requestBox( OrvVectorLayer *layer ) const;

    OrvServiceContext &mContext;
    OrvWFSProjectParser *mParser = nullptr;
    /**
     * The Filter of a GetFeature sent as XML, as the body's own parse read it
     * (that parse checked it as the client sent it); null for a request of
     * key-value form, whose FILTER is read from its parameter.
     */
    QDomDocument mBodyFilter;
};

#endif
