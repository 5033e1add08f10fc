/*
 * Translates between OGC XML and the program's own objects: GML geometries and boxes,
 * filter-encoding conditions and values, and fill colours on one side, geometries, rectangles,
 * QColor and expression trees on the other. Geometry reading is a recursive descent over DOM
 * elements that carries axis order, coordinate dimension and nesting level downwards. Filters are
 * written by a class that walks the expression tree and read by one that builds such a tree,
 * calling back into the GML functions for geometries inside a filter. In both directions a failed
 * part comes back as a null element, null pointer or empty node holder and is passed up, so a
 * geometry or filter is converted whole or not at all.
 */
#include "ogc/orvogcutils.h"

#include <QRegularExpression>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "ogc/orvgmlcoordinates.h"
#include "app/orvmessagelog.h"
#include "runtime/orvxmlutils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpointv2.h"
#include "geometry/orvpolygonv2.h"

using OrvGmlCoordinates::readNumbers;

namespace
{
  // Elements are created in these namespaces, but the readers match elements by local name only,
  // so a document with another prefix or no namespace declaration is read the same way. GML_NS is
  // also used to look up gml:id attributes.
  const QString GML_NS = QStringLiteral( "http://www.opengis.net/gml" );
  const QString OGC_NS = QStringLiteral( "http://www.opengis.net/ogc" );

  // localName() is empty when the document was parsed without namespace processing; the part of
  // the tag name after the last colon is used then, so "gml:pos" is found as "pos". Without a
  // match a null element is returned, on which Qt's DOM calls give empty results, so callers can
  // chain firstChildElement() or text() on it.
  QDomElement firstChild( const QDomNode &node, const QString &local )
  {
    for ( QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    {
      const QString name = e.localName().isEmpty() ? e.tagName().section( ':', -1 ) : e.localName();
      if ( name == local )
        return e;
    }
    return QDomElement();
  }

  QString localNameOf( const QDomElement &e )
  {
    return e.localName().isEmpty() ? e.tagName().section( ':', -1 ) : e.localName();
  }

  // Reads gml:coordinates with its cs/ts/decimal attributes.
  bool readCoordinates( const QDomElement &coords, QVector<double> &out )
  {
    // A missing attribute means the GML default: comma between the numbers of a tuple, blank
    // between tuples, point as decimal mark.
    const QString cs = coords.attribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
    const QString ts = coords.attribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
    const QString decimal = coords.attribute( QStringLiteral( "decimal" ), QStringLiteral( "." ) );
    QString text = coords.text();
    if ( decimal != QLatin1String( "." ) )
    {
      // A decimal mark that is also a separator cannot be told apart.
      if ( decimal == cs || decimal == ts )
        return false;
      // The decimal mark has to become a point before the text is split into numbers: with decimal
      // "," and cs ";" the text "1,5;2,5" becomes "1.5;2.5" and then reads as 1.5 and 2.5.
      text.replace( decimal, QStringLiteral( "." ) );
    }
    return readNumbers( text, out, cs, ts );
  }

  // v holds the two corners one after the other with dim numbers each, of which only the first two
  // are used: for dim 3 the indexes are 0, 1, 3 and 4. A list that is not exactly two corners long
  // gives a default rectangle, so callers need not count the numbers themselves.
  OrvRectangle boxFrom( const QVector<double> &v, int dim = 2 )
  {
    if ( v.size() != 2 * dim )
      return OrvRectangle();
    OrvRectangle r( v.at( 0 ), v.at( 1 ), v.at( dim ), v.at( dim + 1 ) );
    r.normalize();
    return r;
  }

  QDomElement gmlElement( QDomDocument &doc, const QString &name )
  {
    return doc.createElementNS( GML_NS, QStringLiteral( "gml:" ) + name );
  }

  QDomElement ogcElement( QDomDocument &doc, const QString &name )
  {
    return doc.createElementNS( OGC_NS, QStringLiteral( "ogc:" ) + name );
  }

  // Seventeen significant digits are enough for a double to read back as the same value. A boolean
  // goes out as 1 or 0, which literalValue() reads back as an integer.
  QString literalText( const QVariant &value )
  {
    switch ( value.type() )
    {
      case QVariant::Double:
        return QString::number( value.toDouble(), 'g', 17 );
      case QVariant::Bool:
        return value.toBool() ? QStringLiteral( "1" ) : QStringLiteral( "0" );
      default:
        return value.toString();
    }
  }

  // Writes an expression tree as filter encoding. filter() handles nodes that stand for a
  // condition and expression() those that stand for a value; filter() calls expression() for its
  // operands, never the other way round. A null element means failure, with the reason in error.
  class FilterWriter
  {
    public:
      explicit FilterWriter( QDomDocument &doc ) : mDoc( doc ) {}
      // The first failure, empty as long as nothing failed. It is not reset, so a writer serves
      // one conversion.
      QString error;

      //! Deepest nesting of elements written (readers refuse deeper documents).
      static const int MAX_DEPTH = 500;

      QDomElement expression( const OrvExpression::Node *node )
      {
        // The object must have a name: an unnamed temporary would be destroyed at the end of this
        // statement and the level would not count during the recursion. Its destructor takes the
        // level back on each of the many early returns.
        const Level level( *this );
        if ( mDepth > MAX_DEPTH )
          return tooDeep();
        if ( !node )
          return fail( QObject::tr( "Empty expression" ) );
        switch ( node->nodeType() )
        {
          case OrvExpression::ntLiteral:
          {
            const QVariant v = static_cast<const OrvExpression::NodeLiteral *>( node )->value();
            // "x IS NULL" does not fail here, because filter() inspects the NULL on the right
            // itself and passes only the left operand to this method.
            if ( v.isNull() )
              return fail( QObject::tr( "A NULL value can only be compared with IS or IS NOT" ) );
            QDomElement e = ogcElement( mDoc, QStringLiteral( "Literal" ) );
            e.appendChild( mDoc.createTextNode( literalText( v ) ) );
            return e;
          }
          case OrvExpression::ntColumnRef:
          {
            QDomElement e = ogcElement( mDoc, QStringLiteral( "PropertyName" ) );
            e.appendChild( mDoc.createTextNode( static_cast<const OrvExpression::NodeColumnRef *>( node )->name() ) );
            return e;
          }
          case OrvExpression::ntUnaryOperator:
          {
            const auto *n = static_cast<const OrvExpression::NodeUnaryOperator *>( node );
            // There is no element for negation, so minus on a number is folded into the literal:
            // minus applied to the integer 5 gives one Literal with the text "-5". Minus in front
            // of a column or a larger expression is refused below.
            if ( n->op() == OrvExpression::uoMinus && n->operand() && n->operand()->nodeType() == OrvExpression::ntLiteral )
            {
              const QVariant v = static_cast<const OrvExpression::NodeLiteral *>( n->operand() )->value();
              bool ok = false;
              const double d = v.toDouble( &ok );
              if ( ok )
              {
                QDomElement e = ogcElement( mDoc, QStringLiteral( "Literal" ) );
                e.appendChild( mDoc.createTextNode( v.type() == QVariant::Double ? QString::number( -d, 'g', 17 ) : QString::number( -v.toLongLong() ) ) );
                return e;
              }
            }
            return fail( QObject::tr( "This use of a unary operator has no OGC expression: %1" ).arg( node->dump() ) );
          }
          case OrvExpression::ntBinaryOperator:
          {
            const auto *n = static_cast<const OrvExpression::NodeBinaryOperator *>( node );
            QString name;
            // Only arithmetic has value elements; a comparison or AND used as a value ends in the
            // default branch. Nested arithmetic comes from pair() calling expression() again: a +
            // b * 2 gives Add( a, Mul( b, 2 ) ).
            switch ( n->op() )
            {
              case OrvExpression::boPlus: name = QStringLiteral( "Add" ); break;
              case OrvExpression::boMinus: name = QStringLiteral( "Sub" ); break;
              case OrvExpression::boMul: name = QStringLiteral( "Mul" ); break;
              case OrvExpression::boDiv: name = QStringLiteral( "Div" ); break;
              default:
                return fail( QObject::tr( "This operator has no OGC expression: %1" ).arg( node->dump() ) );
            }
            return pair( name, n->opLeft(), n->opRight() );
          }
          case OrvExpression::ntFunction:
          {
            // A function is accepted only here, as a value; filter() has no case for it and
            // refuses it as a condition. One argument that cannot be written makes the whole call
            // fail, since leaving it out would shift the remaining arguments.
            const auto *n = static_cast<const OrvExpression::NodeFunction *>( node );
            const OrvExpression::Function *fn = OrvExpression::functionAt( n->fnIndex() );
            if ( !fn )
              return fail( QObject::tr( "Unknown function" ) );
            QDomElement e = ogcElement( mDoc, QStringLiteral( "Function" ) );
            e.setAttribute( QStringLiteral( "name" ), fn->name() );
            if ( n->args() )
            {
              for ( const OrvExpression::Node *arg : n->args()->list() )
              {
                const QDomElement a = expression( arg );
                if ( a.isNull() )
                  return a;
                e.appendChild( a );
              }
            }
            return e;
          }
          default:
            return fail( QObject::tr( "This part of the expression has no OGC expression: %1" ).arg( node->dump() ) );
        }
      }

      // Nodes without a filter form leave the switch with break and reach the fail() at the end,
      // which is where a bare column, a literal or a unary minus used as a condition is reported.
      QDomElement filter( const OrvExpression::Node *node )
      {
        const Level level( *this );
        if ( mDepth > MAX_DEPTH )
          return tooDeep();
        if ( !node )
          return fail( QObject::tr( "Empty expression" ) );
        switch ( node->nodeType() )
        {
          case OrvExpression::ntUnaryOperator:
          {
            const auto *n = static_cast<const OrvExpression::NodeUnaryOperator *>( node );
            if ( n->op() != OrvExpression::uoNot )
              break;
            const QDomElement inner = filter( n->operand() );
            return inner.isNull() ? inner : wrapNot( inner );
          }
          case OrvExpression::ntBinaryOperator:
          {
            const auto *n = static_cast<const OrvExpression::NodeBinaryOperator *>( node );
            switch ( n->op() )
            {
              case OrvExpression::boAnd:
              case OrvExpression::boOr:
              {
                // A chain of the same operator ("a OR b OR c ...", whose tree
                // leans to the left) is one element with all the operands.
                QDomElement e = ogcElement( mDoc, n->op() == OrvExpression::boAnd ? QStringLiteral( "And" ) : QStringLiteral( "Or" ) );
                // Walking down the left side meets the operands from last to first: for ( a OR b )
                // OR c it collects c, b and then a, so they are appended in reverse to restore the
                // written order. The loop also keeps a chain of 1000 terms at one level, where
                // recursion into each left side would pass MAX_DEPTH. A right-nested a OR ( b OR c
                // ) still becomes an Or within an Or.
                std::vector<const OrvExpression::Node *> operands;
                const OrvExpression::Node *left = n;
                while ( left && left->nodeType() == OrvExpression::ntBinaryOperator
                        && static_cast<const OrvExpression::NodeBinaryOperator *>( left )->op() == n->op() )
                {
                  operands.push_back( static_cast<const OrvExpression::NodeBinaryOperator *>( left )->opRight() );
                  left = static_cast<const OrvExpression::NodeBinaryOperator *>( left )->opLeft();
                }
                operands.push_back( left );
                for ( auto it = operands.rbegin(); it != operands.rend(); ++it )
                {
                  const QDomElement c = filter( *it );
                  if ( c.isNull() )
                    return c;
                  e.appendChild( c );
                }
                return e;
              }
              case OrvExpression::boEQ: return pair( QStringLiteral( "PropertyIsEqualTo" ), n->opLeft(), n->opRight() );
              case OrvExpression::boNE: return pair( QStringLiteral( "PropertyIsNotEqualTo" ), n->opLeft(), n->opRight() );
              case OrvExpression::boLE: return pair( QStringLiteral( "PropertyIsLessThanOrEqualTo" ), n->opLeft(), n->opRight() );
              case OrvExpression::boGE: return pair( QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), n->opLeft(), n->opRight() );
              case OrvExpression::boLT: return pair( QStringLiteral( "PropertyIsLessThan" ), n->opLeft(), n->opRight() );
              case OrvExpression::boGT: return pair( QStringLiteral( "PropertyIsGreaterThan" ), n->opLeft(), n->opRight() );
              case OrvExpression::boLike:
              case OrvExpression::boILike:
              case OrvExpression::boNotLike:
              case OrvExpression::boNotILike:
              {
                // The three attributes declare the expression language's own wildcards, so the
                // pattern can be written out unchanged. The negated forms have no element of their
                // own and are wrapped in Not; matchCase is written only for the forms that ignore
                // case, as its absence means that case counts.
                QDomElement e = pair( QStringLiteral( "PropertyIsLike" ), n->opLeft(), n->opRight() );
                if ( e.isNull() )
                  return e;
                e.setAttribute( QStringLiteral( "wildCard" ), QStringLiteral( "%" ) );
                e.setAttribute( QStringLiteral( "singleChar" ), QStringLiteral( "_" ) );
                e.setAttribute( QStringLiteral( "escapeChar" ), QStringLiteral( "\\" ) );
                if ( n->op() == OrvExpression::boILike || n->op() == OrvExpression::boNotILike )
                  e.setAttribute( QStringLiteral( "matchCase" ), QStringLiteral( "false" ) );
                return n->op() == OrvExpression::boNotLike || n->op() == OrvExpression::boNotILike ? wrapNot( e ) : e;
              }
              case OrvExpression::boIs:
              case OrvExpression::boIsNot:
              {
                const OrvExpression::Node *right = n->opRight();
                // PropertyIsNull takes a single operand, so the right side has to be the literal
                // NULL and is then dropped: name IS NOT NULL gives Not( PropertyIsNull( name ) ).
                if ( !right || right->nodeType() != OrvExpression::ntLiteral || !static_cast<const OrvExpression::NodeLiteral *>( right )->value().isNull() )
                  return fail( QObject::tr( "IS and IS NOT need NULL on their right" ) );
                const QDomElement operand = expression( n->opLeft() );
                if ( operand.isNull() )
                  return operand;
                QDomElement e = ogcElement( mDoc, QStringLiteral( "PropertyIsNull" ) );
                e.appendChild( operand );
                return n->op() == OrvExpression::boIsNot ? wrapNot( e ) : e;
              }
              default:
                break;
            }
            break;
          }
          case OrvExpression::ntInOperator:
          {
            const auto *n = static_cast<const OrvExpression::NodeInOperator *>( node );
            QDomElement orElement = ogcElement( mDoc, QStringLiteral( "Or" ) );
            const QList<OrvExpression::Node *> items = n->list() ? n->list()->list() : QList<OrvExpression::Node *>();
            for ( const OrvExpression::Node *item : items )
            {
              // The tested value is converted again for each item, because a DOM element has one
              // parent and appending it a second time would move it out of the earlier comparison.
              // x IN ( 1, 2 ) gives Or( x = 1, x = 2 ), and a NULL in the list fails in
              // expression().
              const QDomElement eq = pair( QStringLiteral( "PropertyIsEqualTo" ), n->node(), item );
              if ( eq.isNull() )
                return eq;
              orElement.appendChild( eq );
            }
            // Or needs at least two operands in filter encoding, so a list of one item yields its
            // comparison alone.
            QDomElement result = items.size() == 1 ? orElement.firstChildElement() : orElement;
            return n->isNotIn() ? wrapNot( result ) : result;
          }
          default:
            break;
        }
        return fail( QObject::tr( "This part of the expression has no OGC filter: %1" ).arg( node->dump() ) );
      }

    private:
      // Calls of filter() and expression() now running. Both share the counter because both nest
      // elements; the 500th nested call is still accepted and the 501st refused.
      int mDepth = 0;

      //! Counts one level of written elements for its lifetime.
      struct Level
      {
        FilterWriter &w;
        explicit Level( FilterWriter &writer ) : w( writer ) { ++w.mDepth; }
        ~Level() { --w.mDepth; }
      };

      QDomElement tooDeep()
      {
        return fail( QObject::tr( "The expression is nested too deeply for an OGC filter (more than %1 levels)" ).arg( MAX_DEPTH ) );
      }

      // Keeps the first message, which comes from the innermost node that could not be written.
      // The null return value lets callers write "return fail( ... )" and pass the failure up
      // without touching the message again.
      QDomElement fail( const QString &message )
      {
        if ( error.isEmpty() )
          error = message;
        return QDomElement();
      }

      // The left operand is appended first, and the order is part of the meaning for Sub, Div and
      // the less-than and greater-than comparisons. Nothing is created for the operator until both
      // operands have been written.
      QDomElement pair( const QString &name, const OrvExpression::Node *left, const OrvExpression::Node *right )
      {
        const QDomElement l = expression( left );
        if ( l.isNull() )
          return l;
        const QDomElement r = expression( right );
        if ( r.isNull() )
          return r;
        QDomElement e = ogcElement( mDoc, name );
        e.appendChild( l );
        e.appendChild( r );
        return e;
      }

      QDomElement wrapNot( const QDomElement &inner )
      {
        QDomElement e = ogcElement( mDoc, QStringLiteral( "Not" ) );
        e.appendChild( inner );
        return e;
      }

      // Not owned. New elements are created through this document but not inserted into it; that
      // is left to the caller, and the document must outlive the writer.
      QDomDocument &mDoc;
  };
}

namespace
{
  // These hold the pieces of a geometry while it is being read, so that each early "return
  // nullptr" frees what was built so far. Ownership moves on with release() at the point where a
  // piece is put into its parent or returned.
  typedef std::unique_ptr<OrvAbstractGeometryV2> GeomPtr;
  typedef std::unique_ptr<OrvCurveV2> CurvePtr;

  // How coordinates of one geometry are read: axis order and coordinate dimension.
  struct GmlReading
  {
    // Set once from the srsName of the outermost element and handed down unchanged; within()
    // adjusts only the dimension.
    bool swap = false;
    int dim = 2;

    // Returns a copy, so an srsDimension on one element applies to it and its descendants but not
    // to its siblings. A value other than 3 is read as 2, and without the attribute the outer
    // dimension stays.
    GmlReading within( const QDomElement &e ) const
    {
      GmlReading r = *this;
      if ( e.hasAttribute( QStringLiteral( "srsDimension" ) ) )
        r.dim = e.attribute( QStringLiteral( "srsDimension" ) ).toInt() == 3 ? 3 : 2;
      return r;
    }

    //! The point of the count (2 or 3) numbers of v from index at.
    OrvPointV2 point( const QVector<double> &v, int at, int count ) const
    {
      const double a = v.at( at ), b = v.at( at + 1 );
      // Only the first two numbers trade places: with swap the numbers 47.5 8.3 12 give x 8.3, y
      // 47.5 and z 12.
      const double x = swap ? b : a, y = swap ? a : b;
      return count >= 3 ? OrvPointV2( OrvWKBTypes::PointZ, x, y, v.at( at + 2 ) ) : OrvPointV2( x, y );
    }
  };

  // Points of a GML coordinate holder: coordinates, posList, or pos and coord children.
  bool gmlPoints( const QDomElement &elem, QList<OrvPointV2> &out, const GmlReading &reading )
  {
    QVector<double> values;
    // How many numbers make one point. A posList gets it from srsDimension on itself or on an
    // enclosing element; for coordinates it is counted in the first tuple, so "1,2,3 4,5,6" has
    // two separators in "1,2,3" and a step of 3.
    int step = reading.dim;
    const QDomElement coordinates = firstChild( elem, QStringLiteral( "coordinates" ) );
    const QDomElement posList = firstChild( elem, QStringLiteral( "posList" ) );
    if ( !coordinates.isNull() )
    {
      if ( !readCoordinates( coordinates, values ) )
        return false;
      // tuples: count coordinates per tuple from the first one
      const QString ts = coordinates.attribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
      const QString first = coordinates.text().trimmed().section( ts == QLatin1String( " " ) ? QStringLiteral( " " ) : ts, 0, 0 );
      step = first.count( coordinates.attribute( QStringLiteral( "cs" ), QStringLiteral( "," ) ) ) + 1;
    }
    else if ( !posList.isNull() )
    {
      step = reading.within( posList ).dim;
      if ( !readNumbers( posList.text(), values ) )
        return false;
    }
    else
    {
      // Each pos or coord child is one point whose own count of numbers decides between 2D and 3D,
      // whatever srsDimension says. Other children, such as names or metadata, are skipped.
      for ( QDomElement e = elem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
      {
        const QString local = localNameOf( e );
        QVector<double> one;
        if ( local == QLatin1String( "pos" ) )
        {
          if ( !readNumbers( e.text(), one ) || one.size() < 2 || one.size() > 3 )
            return false;
        }
        else if ( local == QLatin1String( "coord" ) )
        {
          for ( const QString &axis : { QStringLiteral( "X" ), QStringLiteral( "Y" ), QStringLiteral( "Z" ) } )
          {
            const QDomElement c = firstChild( e, axis );
            // The axes are read in the order X, Y, Z up to the first one missing. A coord without
            // Z is therefore a 2D point, while one without X or Y ends with fewer than two numbers
            // and is refused.
            if ( c.isNull() )
              break;
            bool ok = false;
            one << c.text().toDouble( &ok );
            if ( !ok )
              return false;
          }
          if ( one.size() < 2 )
            return false;
        }
        else
          continue;
        out << reading.point( one, 0, one.size() );
      }
      return !out.isEmpty();
    }
    // A leftover number means the dimension or the text is wrong: 7 numbers at 2 per point are
    // refused rather than cut to 3 points.
    if ( step < 2 || step > 3 || values.size() % step != 0 )
      return false;
    for ( int i = 0; i < values.size(); i += step )
      out << reading.point( values, i, step );
    return !out.isEmpty();
  }

  // The caller owns the new curve. T has to be default constructible and have setPoints(), as line
  // strings and circular strings do.
  template <class T> T *sequence( const QList<OrvPointV2> &points )
  {
    T *curve = new T;
    curve->setPoints( points );
    return curve;
  }

  // A full circle through three points, as a closed circular string: the
  // arc through the three points, then the rest of the circle through its
  // middle point.
  OrvCurveV2 *circle( const QList<OrvPointV2> &p )
  {
    // Finds the centre ( ux, uy ) as the point equally far from all three. d is four times the
    // signed area of the triangle: positive when the points run counterclockwise, zero when they
    // lie on one line and no circle exists. For (1,0), (0,1), (-1,0) d is 4, the centre (0,0) and
    // the radius 1; the arc sweeps half a turn, the added point is (0,-1), and the result is these
    // four points followed by (1,0) again.
    const double ax = p[0].x(), ay = p[0].y(), bx = p[1].x(), by = p[1].y(), cx = p[2].x(), cy = p[2].y();
    const double d = 2 * ( ax * ( by - cy ) + bx * ( cy - ay ) + cx * ( ay - by ) );
    if ( d == 0 || !std::isfinite( d ) )
      return nullptr;
    const double ux = ( ( ax * ax + ay * ay ) * ( by - cy ) + ( bx * bx + by * by ) * ( cy - ay ) + ( cx * cx + cy * cy ) * ( ay - by ) ) / d;
    const double uy = ( ( ax * ax + ay * ay ) * ( cx - bx ) + ( bx * bx + by * by ) * ( ax - cx ) + ( cx * cx + cy * cy ) * ( bx - ax ) ) / d;
    const double radius = std::hypot( ax - ux, ay - uy );
    const double start = std::atan2( ay - uy, ax - ux ), end = std::atan2( cy - uy, cx - ux );
    const bool counterClockwise = d > 0;
    double swept = counterClockwise ? end - start : start - end;
    // atan2 returns angles from -pi to pi, so an arc that crosses that seam comes out negative:
    // counterclockwise from 3 to -3 gives -6, and one full turn added makes it about 0.28.
    while ( swept <= 0 )
      swept += 2 * M_PI;
    const double rest = 2 * M_PI - swept;
    const double middle = counterClockwise ? end + rest / 2 : end - rest / 2;
    // Starts as a copy of the first point so that it has the same point type, and its Z where
    // there is one; only x and y are then replaced.
    OrvPointV2 back = p[0];
    back.setX( ux + radius * std::cos( middle ) );
    back.setY( uy + radius * std::sin( middle ) );
    return sequence<OrvCircularStringV2>( QList<OrvPointV2>() << p[0] << p[1] << p[2] << back << p[0] );
  }

  // One segment of a gml:Curve.
  OrvCurveV2 *gmlSegment( const QDomElement &segment, const GmlReading &reading )
  {
    const QString type = localNameOf( segment );
    QList<OrvPointV2> points;
    if ( !gmlPoints( segment, points, reading.within( segment ) ) )
      return nullptr;
    if ( type == QLatin1String( "LineStringSegment" ) )
      return points.size() >= 2 ? sequence<OrvLineStringV2>( points ) : nullptr;
    // Consecutive arcs share an end point, so one arc has 3 points, two have 5, and an even count
    // cannot be split into arcs.
    if ( type == QLatin1String( "ArcString" ) )
      return points.size() >= 3 && points.size() % 2 == 1 ? sequence<OrvCircularStringV2>( points ) : nullptr;
    if ( type == QLatin1String( "Arc" ) )
      return points.size() == 3 ? sequence<OrvCircularStringV2>( points ) : nullptr;
    if ( type == QLatin1String( "Circle" ) )
      return points.size() == 3 ? circle( points ) : nullptr;
    return nullptr; // other segment kinds (splines, arcs by centre) are not read
  }

  // Joins consecutive curves: one line string when all are straight, else a compound curve.
  OrvCurveV2 *joinCurves( std::vector<CurvePtr> &parts )
  {
    // Takes over the curves in parts, which the caller must not use afterwards. A single curve
    // comes back as it is, so one arc stays a circular string and is not wrapped in a compound
    // curve; no curves at all count as a failure.
    if ( parts.empty() )
      return nullptr;
    if ( parts.size() == 1 )
      return parts.front().release();
    bool straight = true;
    for ( const CurvePtr &c : parts )
      straight = straight && dynamic_cast<OrvLineStringV2 *>( c.get() );
    if ( straight )
    {
      QList<OrvPointV2> all;
      for ( const CurvePtr &c : parts )
      {
        QList<OrvPointV2> pts;
        c->points( pts );
        // The point shared by neighbouring parts is kept once: (0 0, 1 1) and (1 1, 2 0) join to 0
        // 0, 1 1, 2 0. When the ends differ both points stay, and the line runs straight from one
        // to the other.
        if ( !all.isEmpty() && !pts.isEmpty() && all.last() == pts.first() )
          pts.removeFirst();
        all << pts;
      }
      return sequence<OrvLineStringV2>( all );
    }
    std::unique_ptr<OrvCompoundCurveV2> compound( new OrvCompoundCurveV2 );
    for ( CurvePtr &c : parts )
    {
      // A compound curve among the parts is taken apart so that compounds do not nest. Its curves
      // are cloned because inner still belongs to c and is freed with it, whereas a simple curve
      // is handed over directly.
      if ( const OrvCompoundCurveV2 *inner = dynamic_cast<OrvCompoundCurveV2 *>( c.get() ) )
      {
        for ( int i = 0; i < inner->nCurves(); ++i )
          compound->addCurve( inner->curveAt( i )->clone() );
      }
      else
        compound->addCurve( c.release() );
    }
    return compound.release();
  }

  OrvCurveV2 *gmlCurve( const QDomElement &elem, const GmlReading &outer, int nesting );

  // The curves of the curveMember children of a composite curve or ring.
  OrvCurveV2 *gmlCurveMembers( const QDomElement &elem, const GmlReading &reading, int nesting )
  {
    std::vector<CurvePtr> parts;
    for ( QDomElement m = elem.firstChildElement(); !m.isNull(); m = m.nextSiblingElement() )
    {
      if ( localNameOf( m ) != QLatin1String( "curveMember" ) )
        continue;
      const QDomElement curve = m.firstChildElement();
      // A member without a child element, such as one given by reference, leaves the pointer null.
      // One unreadable member fails the whole curve, as skipping it would join its neighbours
      // across the gap.
      CurvePtr c( curve.isNull() ? nullptr : gmlCurve( curve, reading, nesting + 1 ) );
      if ( !c )
        return nullptr;
      parts.push_back( std::move( c ) );
    }
    return joinCurves( parts );
  }

  // Nesting counts levels as geometries count them (OrvGeometryUtils::nestingLevels):
  // the geometry read is at level 1, its members or rings at level 2.
  bool tooDeep( int nesting )
  {
    if ( nesting <= OrvGeometryUtils::MAX_NESTING_LEVELS )
      return false;
    OrvGeometryUtils::refuseNesting( QStringLiteral( "GML" ) );
    return true;
  }

  OrvCurveV2 *gmlCurve( const QDomElement &elem, const GmlReading &outer, int nesting )
  {
    if ( tooDeep( nesting ) )
      return nullptr;
    const GmlReading reading = outer.within( elem );
    const QString type = localNameOf( elem );
    if ( type == QLatin1String( "LineString" ) || type == QLatin1String( "LinearRing" ) )
    {
      QList<OrvPointV2> points;
      // A ring repeats its first point at the end, so a triangle already takes 4 points.
      const int least = type == QLatin1String( "LinearRing" ) ? 4 : 2;
      return gmlPoints( elem, points, reading ) && points.size() >= least ? sequence<OrvLineStringV2>( points ) : nullptr;
    }
    if ( type == QLatin1String( "Curve" ) )
    {
      std::vector<CurvePtr> parts;
      const QDomElement segments = firstChild( elem, QStringLiteral( "segments" ) );
      // When there is no segments element the loop does not run, and joinCurves() then reports the
      // empty list as a failure.
      for ( QDomElement s = segments.firstChildElement(); !s.isNull(); s = s.nextSiblingElement() )
      {
        CurvePtr c( gmlSegment( s, reading ) );
        if ( !c )
          return nullptr;
        parts.push_back( std::move( c ) );
      }
      return joinCurves( parts );
    }
    if ( type == QLatin1String( "CompositeCurve" ) || type == QLatin1String( "Ring" ) )
      return gmlCurveMembers( elem, reading, nesting );
    if ( type == QLatin1String( "OrientableCurve" ) )
    {
      const QDomElement base = firstChild( elem, QStringLiteral( "baseCurve" ) ).firstChildElement();
      CurvePtr c( base.isNull() ? nullptr : gmlCurve( base, reading, nesting + 1 ) );
      // An orientation other than "-", or none, leaves the base curve in its own direction.
      // reversed() builds the new curve before reset() deletes the old one, so both can stand in
      // one statement.
      if ( c && elem.attribute( QStringLiteral( "orientation" ) ) == QLatin1String( "-" ) )
        c.reset( c->reversed() );
      return c.release();
    }
    return nullptr;
  }

  // A polygon or polygon patch: a plain polygon when every ring is straight.
  OrvCurvePolygonV2 *gmlPolygon( const QDomElement &elem, const GmlReading &reading, int nesting )
  {
    CurvePtr exterior;
    // Kept aside until the loop ends, because an interior ring may stand before the exterior one
    // and the class of the polygon is known only once all rings are read.
    std::vector<CurvePtr> interiors;
    bool curved = false;
    for ( QDomElement e = elem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    {
      const QString local = localNameOf( e );
      const bool outer = local == QLatin1String( "outerBoundaryIs" ) || local == QLatin1String( "exterior" );
      if ( !outer && local != QLatin1String( "innerBoundaryIs" ) && local != QLatin1String( "interior" ) )
        continue;
      const QDomElement ringElement = e.firstChildElement();
      CurvePtr ring( ringElement.isNull() ? nullptr : gmlCurve( ringElement, reading, nesting + 1 ) );
      // Both the GML 2 names (outerBoundaryIs, innerBoundaryIs) and the GML 3 names (exterior,
      // interior) get here. A second exterior ring fails the polygon instead of replacing the
      // first.
      if ( !ring || ( outer && exterior ) )
        return nullptr;
      // Closed as every reader closes a ring.
      QString reason;
      // The ring is given up with release() and replaced by what readRing() returns; null means it
      // was refused, and reason then says why.
      ring.reset( OrvGeometryUtils::readRing( ring.release(), false, reason ) );
      if ( !ring )
      {
        OrvGeometryUtils::refuseReading( QStringLiteral( "GML" ), reason );
        return nullptr;
      }
      curved = curved || ring->hasCurvedSegments();
      if ( outer )
        exterior = std::move( ring );
      else
        interiors.push_back( std::move( ring ) );
    }
    // Interior rings alone do not make a polygon.
    if ( !exterior )
      return nullptr;
    // One curved ring, exterior or interior, is enough to need the curve polygon; otherwise the
    // plain class is used, which allOf() later looks for when it chooses between a multi polygon
    // and a multi surface.
    std::unique_ptr<OrvCurvePolygonV2> polygon( curved ? new OrvCurvePolygonV2 : new OrvPolygonV2 );
    polygon->setExteriorRing( exterior.release() );
    for ( CurvePtr &ring : interiors )
      polygon->addInteriorRing( ring.release() );
    return polygon.release();
  }

  OrvAbstractGeometryV2 *gmlGeometry( const QDomElement &elem, const GmlReading &outer, int nesting );

  // The geometries of the member elements of a multi geometry (xxxMember and
  // xxxMembers alike); false when one of them cannot be read.
  bool gmlMembers( const QDomElement &elem, const GmlReading &reading, int nesting, std::vector<GeomPtr> &members )
  {
    // Matching by suffix covers pointMember, surfaceMembers, geometryMember and the like in one
    // test; elements with other names are skipped. A multi geometry without members returns false,
    // so it is refused and not read as an empty one.
    for ( QDomElement m = elem.firstChildElement(); !m.isNull(); m = m.nextSiblingElement() )
    {
      const QString local = localNameOf( m );
      if ( !local.endsWith( QLatin1String( "Member" ) ) && !local.endsWith( QLatin1String( "Members" ) ) )
        continue;
      if ( m.firstChildElement().isNull() )
        return false; // a member given by reference cannot be resolved here
      for ( QDomElement g = m.firstChildElement(); !g.isNull(); g = g.nextSiblingElement() )
      {
        GeomPtr geometry( gmlGeometry( g, reading, nesting + 1 ) );
        if ( !geometry )
          return false;
        members.push_back( std::move( geometry ) );
      }
    }
    return !members.empty();
  }

  // Puts the members into a collection; false when the collection refuses one.
  bool collect( OrvGeometryCollectionV2 *collection, std::vector<GeomPtr> &members )
  {
    // For example, a multi surface with a polygon and a surface of three patches ends up with four
    // parts. A plain geometry collection may hold collections, so there a multi member is added
    // whole.
    for ( GeomPtr &g : members )
    {
      // the parts of a multi member (a surface of several patches) are taken one by one
      if ( OrvGeometryCollectionV2 *inner = dynamic_cast<OrvGeometryCollectionV2 *>( g.get() ) )
      {
        if ( OrvWKBTypes::flatType( collection->wkbType() ) != OrvWKBTypes::GeometryCollection )
        {
          for ( int i = 0; i < inner->numGeometries(); ++i )
          {
            GeomPtr part( inner->geometryN( i )->clone() );
            if ( !collection->addGeometry( part.get() ) )
              return false;
            part.release();
          }
          continue;
        }
      }
      // Ownership passes to the collection only when it accepts the geometry, so release() has to
      // come after the test; a refused geometry is still owned by g and freed with members.
      if ( !collection->addGeometry( g.get() ) )
        return false;
      g.release();
    }
    return true;
  }

  // True for an empty list, so callers rule that out separately. A member that is itself a
  // collection, such as a surface of several plain patches, gives false, and the result is then
  // the curve or surface variant of the multi geometry.
  template <class T> bool allOf( const std::vector<GeomPtr> &members )
  {
    for ( const GeomPtr &g : members )
      if ( !dynamic_cast<T *>( g.get() ) || dynamic_cast<OrvGeometryCollectionV2 *>( g.get() ) )
        return false;
    return true;
  }

  OrvAbstractGeometryV2 *gmlGeometry( const QDomElement &elem, const GmlReading &outer, int nesting )
  {
    if ( tooDeep( nesting ) )
      return nullptr;
    const GmlReading reading = outer.within( elem );
    const QString type = localNameOf( elem );
    if ( type == QLatin1String( "Point" ) )
    {
      QList<OrvPointV2> points;
      // A Point with two positions is refused instead of keeping the first. The clone is needed
      // because points is a local list.
      return gmlPoints( elem, points, reading ) && points.size() == 1 ? points.first().clone() : nullptr;
    }
    if ( type == QLatin1String( "Polygon" ) )
      return gmlPolygon( elem, reading, nesting );
    if ( type == QLatin1String( "Surface" ) )
    {
      std::vector<GeomPtr> patches;
      const QDomElement patchList = firstChild( elem, QStringLiteral( "patches" ) );
      for ( QDomElement p = patchList.firstChildElement(); !p.isNull(); p = p.nextSiblingElement() )
      {
        GeomPtr patch( localNameOf( p ) == QLatin1String( "PolygonPatch" ) ? gmlPolygon( p, reading, nesting ) : nullptr );
        if ( !patch )
          return nullptr;
        patches.push_back( std::move( patch ) );
      }
      // A surface of one patch is returned as that polygon; only several patches make a multi
      // geometry.
      if ( patches.size() == 1 )
        return patches.front().release();
      std::unique_ptr<OrvGeometryCollectionV2> multi( allOf<OrvPolygonV2>( patches ) ? new OrvMultiPolygonV2 : new OrvMultiSurfaceV2 );
      return !patches.empty() && collect( multi.get(), patches ) ? multi.release() : nullptr;
    }
    // The nesting level is passed on unchanged because this is still the same element. Null means
    // either that the element is not a curve or that it is a curve that could not be read; the
    // latter also falls through to the end and returns null, as its name is not among the multi
    // geometries.
    if ( OrvCurveV2 *curve = gmlCurve( elem, reading, nesting ) )
      return curve;

    // The members are read before the collection is created, since its class depends on them: a
    // MultiCurve of line strings only becomes a multi line string.
    std::unique_ptr<OrvGeometryCollectionV2> multi;
    std::vector<GeomPtr> members;
    if ( type == QLatin1String( "MultiPoint" ) || type == QLatin1String( "MultiLineString" ) || type == QLatin1String( "MultiCurve" )
         || type == QLatin1String( "MultiPolygon" ) || type == QLatin1String( "MultiSurface" ) || type == QLatin1String( "MultiGeometry" ) )
    {
      if ( !gmlMembers( elem, reading, nesting, members ) )
        return nullptr;
    }
    if ( type == QLatin1String( "MultiPoint" ) )
      multi.reset( new OrvMultiPointV2 );
    else if ( type == QLatin1String( "MultiLineString" ) || type == QLatin1String( "MultiCurve" ) )
      multi.reset( allOf<OrvLineStringV2>( members ) ? new OrvMultiLineStringV2 : new OrvMultiCurveV2 );
    else if ( type == QLatin1String( "MultiPolygon" ) || type == QLatin1String( "MultiSurface" ) )
      multi.reset( allOf<OrvPolygonV2>( members ) ? new OrvMultiPolygonV2 : new OrvMultiSurfaceV2 );
    else if ( type == QLatin1String( "MultiGeometry" ) )
      multi.reset( new OrvGeometryCollectionV2 );
    else
      return nullptr;
    return collect( multi.get(), members ) ? multi.release() : nullptr;
  }
}

namespace
{
  typedef OrvExpression::Node Node;
  typedef std::unique_ptr<OrvExpression::Node> NodePtr;

  // A node read from a filter, with the depth of its tree.
  struct Built
  {
    // An empty node marks a failed read, and the reader methods pass that up as Built(). The depth
    // is worked out as the tree grows, 1 for a leaf, so the finished tree can be checked without
    // walking it.
    NodePtr node;
    int depth = 0;
    explicit operator bool() const { return static_cast<bool>( node ); }
  };

  // Deepest element nesting read, and deepest node tree built: a filter
  // nested deeper than the expression parser would accept is refused.
  const int MAX_FILTER_NESTING = 256;
  // Two limits are needed because one element can add more than one node level: PropertyIsBetween
  // makes an AND over two comparisons, and matchCase="false" puts lower() around the operands. The
  // nesting limit stops the recursion while reading; this one is applied to the finished tree.
  const int MAX_FILTER_TREE_DEPTH = 1000;

  Built leaf( Node *node )
  {
    Built b;
    b.node.reset( node );
    b.depth = 1;
    return b;
  }

  Built unary( OrvExpression::UnaryOperator op, Built operand )
  {
    Built b;
    b.depth = operand.depth + 1;
    b.node.reset( new OrvExpression::NodeUnaryOperator( op, operand.node.release() ) );
    return b;
  }

  // The deeper operand decides: depths 1 and 3 give 4. Both operands must hold a node, as their
  // pointers are released into the new one unchecked.
  Built binary( OrvExpression::BinaryOperator op, Built left, Built right )
  {
    Built b;
    b.depth = std::max( left.depth, right.depth ) + 1;
    b.node.reset( new OrvExpression::NodeBinaryOperator( op, left.node.release(), right.node.release() ) );
    return b;
  }

  // Fails when the expression language has no function of that name; the arguments are then freed
  // with the vector. They must all hold a node, which callers check beforehand. Without arguments
  // the depth is 1, with one leaf it is 2.
  Built call( const QString &name, std::vector<Built> args )
  {
    const int index = OrvExpression::functionIndex( name );
    if ( index < 0 )
      return Built();
    Built b;
    std::unique_ptr<OrvExpression::NodeList> list( new OrvExpression::NodeList );
    for ( Built &a : args )
    {
      b.depth = std::max( b.depth, a.depth );
      list->append( a.node.release() );
    }
    b.depth += 1;
    b.node.reset( new OrvExpression::NodeFunction( index, list.release() ) );
    return b;
  }

  // Needs a non-empty source. A node owns its operands, so a value used in two places of the tree
  // has to exist twice.
  Built copyOf( const Built &other )
  {
    Built b;
    b.node.reset( other.node->clone() );
    b.depth = other.depth;
    return b;
  }

  // The value of a Literal: filters carry no types, so a text written as a
  // plain number becomes that number and anything else stays a string.
  QVariant literalValue( const QString &text )
  {
    // Leading zeros and a plus sign are not matched, so codes such as "007" or "+5" stay strings
    // and do not lose characters.
    static const QRegularExpression intRx( QStringLiteral( "^-?(0|[1-9][0-9]*)$" ) );
    static const QRegularExpression doubleRx( QStringLiteral( "^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][-+]?[0-9]+)?$" ) );
    const QString t = text.trimmed();
    if ( intRx.match( t ).hasMatch() )
    {
      bool ok = false;
      const qlonglong v = t.toLongLong( &ok );
      // An integer is an int where it fits and 64 bits wide otherwise, as with 3000000000. One too
      // large even for that fails the conversion and is tried as a double below.
      if ( ok )
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? QVariant( int( v ) ) : QVariant( v );
    }
    if ( doubleRx.match( t ).hasMatch() )
    {
      bool ok = false;
      const double v = t.toDouble( &ok );
      if ( ok && std::isfinite( v ) )
        return v;
    }
    // The text is returned untrimmed, because blanks belong to a string: " 5 " becomes the number
    // 5 but " a " keeps both blanks.
    return text;
  }

  // The LIKE pattern of the expression language for a pattern written with
  // the filter's own wildcard, single character and escape characters.
  bool likePattern( const QString &pattern, const QString &wildCard, const QString &singleChar, const QString &escape, QString &out )
  {
    // With a longer marker, or the same character in two roles, the characters of the pattern
    // could not be told apart.
    if ( wildCard.size() != 1 || singleChar.size() != 1 || escape.size() != 1
         || wildCard == singleChar || wildCard == escape || singleChar == escape )
      return false;
    const QChar wild = wildCard.at( 0 ), single = singleChar.at( 0 ), esc = escape.at( 0 );
    for ( int i = 0; i < pattern.size(); ++i )
    {
      QChar c = pattern.at( i );
      bool literal = false;
      // With wildcard "*", single character "." and escape "!", the pattern a*b.c!*% becomes
      // a%b_c*\%: the escaped star is an ordinary star, and the percent sign, ordinary in the
      // filter, has to be escaped for LIKE. An escape with nothing after it is refused.
      if ( c == esc )
      {
        if ( i + 1 >= pattern.size() )
          return false;
        c = pattern.at( ++i );
        literal = true;
      }
      if ( !literal && c == wild )
        out += '%';
      else if ( !literal && c == single )
        out += '_';
      else
      {
        if ( c == '%' || c == '_' || c == '\\' )
          out += '\\';
        out += c;
      }
    }
    return true;
  }

  QList<QDomElement> childElements( const QDomElement &e )
  {
    QList<QDomElement> children;
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      children << c;
    return children;
  }

  // Without the attribute case counts, so only an explicit "false" or "0" switches it off.
  bool matchCaseOff( const QDomElement &e )
  {
    const QString v = e.attribute( QStringLiteral( "matchCase" ) ).trimmed().toLower();
    return v == QLatin1String( "false" ) || v == QLatin1String( "0" );
  }

  // Reads OGC filter encoding 1.0 and 1.1 into an expression node tree.
  class FilterReader
  {
    public:
      // Reads an element that stands for a condition, while expression() reads one that stands for
      // a value. The reader has no state of its own: nesting is passed along and raised at each
      // step down. A name that matches none of the cases goes to spatial(), which refuses what it
      // does not know.
      Built filter( const QDomElement &e, int nesting )
      {
        if ( nesting > MAX_FILTER_NESTING )
          return Built();
        const QString name = localNameOf( e );
        const QList<QDomElement> children = childElements( e );

        if ( name == QLatin1String( "Filter" ) )
        {
          if ( children.isEmpty() )
            return Built();
          // A Filter holds either a list of feature ids or exactly one condition; ids followed by
          // something else are refused in featureIds().
          if ( isFeatureId( children.first() ) )
            return featureIds( children );
          return children.size() == 1 ? filter( children.first(), nesting + 1 ) : Built();
        }
        if ( name == QLatin1String( "And" ) || name == QLatin1String( "Or" ) )
        {
          std::vector<Built> operands;
          for ( const QDomElement &c : children )
          {
            Built b = filter( c, nesting + 1 );
            if ( !b )
              return Built();
            operands.push_back( std::move( b ) );
          }
          if ( operands.empty() )
            return Built();
          return chain( name == QLatin1String( "And" ) ? OrvExpression::boAnd : OrvExpression::boOr, operands, 0, operands.size() );
        }
        if ( name == QLatin1String( "Not" ) )
        {
          if ( children.size() != 1 )
            return Built();
          Built b = filter( children.first(), nesting + 1 );
          return b ? unary( OrvExpression::uoNot, std::move( b ) ) : Built();
        }
        if ( isFeatureId( e ) )
          return featureIds( QList<QDomElement>() << e );

        static const QMap<QString, OrvExpression::BinaryOperator> comparisons
        {
          { QStringLiteral( "PropertyIsEqualTo" ), OrvExpression::boEQ },
          { QStringLiteral( "PropertyIsNotEqualTo" ), OrvExpression::boNE },
          { QStringLiteral( "PropertyIsLessThan" ), OrvExpression::boLT },
          { QStringLiteral( "PropertyIsGreaterThan" ), OrvExpression::boGT },
          { QStringLiteral( "PropertyIsLessThanOrEqualTo" ), OrvExpression::boLE },
          { QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), OrvExpression::boGE },
        };
        if ( comparisons.contains( name ) )
        {
          Built left, right;
          if ( !twoOperands( children, nesting, left, right ) )
            return Built();
          if ( matchCaseOff( e ) )
          {
            // Case is ignored by comparing lower( left ) with lower( right ). This applies to all
            // six comparisons, not only to equality.
            left = call( QStringLiteral( "lower" ), vec( std::move( left ) ) );
            right = call( QStringLiteral( "lower" ), vec( std::move( right ) ) );
            if ( !left || !right )
              return Built();
          }
          return binary( comparisons.value( name ), std::move( left ), std::move( right ) );
        }
        if ( name == QLatin1String( "PropertyIsLike" ) )
          return like( e, children, nesting );
        if ( name == QLatin1String( "PropertyIsNull" ) )
        {
          if ( children.size() != 1 )
            return Built();
          Built operand = expression( children.first(), nesting + 1 );
          return operand ? binary( OrvExpression::boIs, std::move( operand ), leaf( new OrvExpression::NodeLiteral( QVariant() ) ) ) : Built();
        }
        if ( name == QLatin1String( "PropertyIsBetween" ) )
        {
          if ( children.size() != 3 || localNameOf( children.at( 1 ) ) != QLatin1String( "LowerBoundary" )
               || localNameOf( children.at( 2 ) ) != QLatin1String( "UpperBoundary" ) )
            return Built();
          Built value = expression( children.at( 0 ), nesting + 1 );
          Built lower = boundary( children.at( 1 ), nesting + 1 );
          Built upper = boundary( children.at( 2 ), nesting + 1 );
          if ( !value || !lower || !upper )
            return Built();
          // x between 1 and 5 is built as x >= 1 AND x <= 5, so the value is needed twice. The
          // copy has to be made before the call below: the order in which arguments are evaluated
          // is not fixed, and value might already have been moved from.
          Built valueCopy = copyOf( value );
          return binary( OrvExpression::boAnd,
                         binary( OrvExpression::boGE, std::move( value ), std::move( lower ) ),
                         binary( OrvExpression::boLE, std::move( valueCopy ), std::move( upper ) ) );
        }
        return spatial( e, children, nesting );
      }

      Built expression( const QDomElement &e, int nesting )
      {
        if ( nesting > MAX_FILTER_NESTING )
          return Built();
        const QString name = localNameOf( e );
        const QList<QDomElement> children = childElements( e );
        if ( name == QLatin1String( "Literal" ) )
        {
          // A literal holding a GML geometry is that geometry.
          if ( !children.isEmpty() )
            return children.size() == 1 ? geometry( children.first() ) : Built();
          return leaf( new OrvExpression::NodeLiteral( literalValue( e.text() ) ) );
        }
        if ( name == QLatin1String( "PropertyName" ) )
        {
          const QString property = e.text().trimmed();
          return property.isEmpty() ? Built() : leaf( new OrvExpression::NodeColumnRef( property ) );
        }
        static const QMap<QString, OrvExpression::BinaryOperator> arithmetic
        {
          { QStringLiteral( "Add" ), OrvExpression::boPlus },
          { QStringLiteral( "Sub" ), OrvExpression::boMinus },
          { QStringLiteral( "Mul" ), OrvExpression::boMul },
          { QStringLiteral( "Div" ), OrvExpression::boDiv },
        };
        if ( arithmetic.contains( name ) )
        {
          Built left, right;
          if ( !twoOperands( children, nesting, left, right ) )
            return Built();
          return binary( arithmetic.value( name ), std::move( left ), std::move( right ) );
        }
        if ( name == QLatin1String( "Function" ) )
        {
          const int index = OrvExpression::functionIndex( e.attribute( QStringLiteral( "name" ) ) );
          const OrvExpression::Function *fn = OrvExpression::functionAt( index );
          if ( !fn )
            return Built();
          // A negative count stands for a function with a variable number of arguments, for which
          // only the minimum is checked. Checking here refuses a filter with a wrong argument
          // count while it is read.
          const int declared = fn->params();
          if ( ( declared >= 0 && ( children.size() < fn->minParams() || children.size() > declared ) )
               || ( declared < 0 && children.size() < fn->minParams() ) )
            return Built();
          std::vector<Built> args;
          for ( const QDomElement &c : children )
          {
            Built a = expression( c, nesting + 1 );
            if ( !a )
              return Built();
            args.push_back( std::move( a ) );
          }
          return call( fn->name(), std::move( args ) );
        }
        return Built();
      }

    private:
      // The two operand expressions of a binary operator element.
      bool twoOperands( const QList<QDomElement> &children, int nesting, Built &left, Built &right )
      {
        if ( children.size() != 2 )
          return false;
        left = expression( children.at( 0 ), nesting + 1 );
        right = expression( children.at( 1 ), nesting + 1 );
        return left && right;
      }

      // Built owns its node and can only be moved, while a braced vector initializer copies its
      // elements; these helpers build the argument list by moving instead.
      static std::vector<Built> vec( Built a )
      {
        std::vector<Built> v;
        v.push_back( std::move( a ) );
        return v;
      }

      static std::vector<Built> vec( Built a, Built b )
      {
        std::vector<Built> v;
        v.push_back( std::move( a ) );
        v.push_back( std::move( b ) );
        return v;
      }

      // Joins operands [from, to) with one operator as a balanced tree, so
      // that a long list of operands does not make a deep tree; a short one
      // comes out as the left-nested chain the parser builds.
      static Built chain( OrvExpression::BinaryOperator op, std::vector<Built> &operands, size_t from, size_t to )
      {
        // There must be at least one operand, since an empty range would never reach this end of
        // the recursion; filter() checks that. The operands are moved out, so the vector holds
        // empty entries afterwards.
        if ( to - from == 1 )
          return std::move( operands[from] );
        // The left half gets the odd operand: three give ( a OR b ) OR c, four give ( a OR b ) OR
        // ( c OR d ). A thousand operands add 10 levels this way instead of 999.
        const size_t middle = to - ( to - from ) / 2;
        return binary( op, chain( op, operands, from, middle ), chain( op, operands, middle, to ) );
      }

      static bool isFeatureId( const QDomElement &e )
      {
        const QString name = localNameOf( e );
        return name == QLatin1String( "FeatureId" ) || name == QLatin1String( "GmlObjectId" );
      }

      // Feature ids written as "type.number" or "number" select by $id.
      Built featureIds( const QList<QDomElement> &elements )
      {
        std::unique_ptr<OrvExpression::NodeList> ids( new OrvExpression::NodeList );
        for ( const QDomElement &e : elements )
        {
          if ( !isFeatureId( e ) )
            return Built();
          // FeatureId carries fid and GmlObjectId carries gml:id. The namespace lookup finds the
          // latter only in a document parsed with namespaces; otherwise the attribute is found by
          // its written name "gml:id", and last as plain "id".
          QString fid = e.attribute( QStringLiteral( "fid" ) );
          if ( fid.isEmpty() )
            fid = e.attributeNS( GML_NS, QStringLiteral( "id" ) );
          if ( fid.isEmpty() )
            fid = e.attribute( QStringLiteral( "gml:id" ), e.attribute( QStringLiteral( "id" ) ) );
          bool ok = false;
          // Only the part after the last point counts: "roads.12" and "12" both give 12. An id
          // that does not end in a number fails the whole filter, because dropping it would
          // silently change the selection.
          const qlonglong id = fid.section( '.', -1 ).trimmed().toLongLong( &ok );
          if ( !ok )
            return Built();
          ids->append( new OrvExpression::NodeLiteral( id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max() ? QVariant( int( id ) ) : QVariant( id ) ) );
        }
        Built idNode = call( QStringLiteral( "$id" ), std::vector<Built>() );
        if ( !idNode || ids->count() == 0 )
          return Built();
        // One id gives $id = 12, several give $id IN ( 12, 15 ). The literal is cloned because ids
        // still owns the original and frees it on return.
        if ( ids->count() == 1 )
          return binary( OrvExpression::boEQ, std::move( idNode ), leaf( ids->list().first()->clone() ) );
        Built b;
        // The IN node is one level, with $id and the literals as leaves below it.
        b.depth = 2;
        b.node.reset( new OrvExpression::NodeInOperator( idNode.node.release(), ids.release() ) );
        return b;
      }

      Built boundary( const QDomElement &e, int nesting )
      {
        const QList<QDomElement> children = childElements( e );
        return children.size() == 1 ? expression( children.first(), nesting + 1 ) : Built();
      }

      Built like( const QDomElement &e, const QList<QDomElement> &children, int nesting )
      {
        if ( children.size() != 2 )
          return Built();
        Built value = expression( children.at( 0 ), nesting + 1 );
        if ( !value )
          return Built();
        const QString wildCard = e.attribute( QStringLiteral( "wildCard" ), QStringLiteral( "%" ) );
        const QString singleChar = e.attribute( QStringLiteral( "singleChar" ), QStringLiteral( "_" ) );
        // Filter encoding 1.1 names the attribute escapeChar and 1.0 names it escape. The defaults
        // for all three markers are the ones FilterWriter writes.
        const QString escape = e.attribute( QStringLiteral( "escapeChar" ), e.attribute( QStringLiteral( "escape" ), QStringLiteral( "\\" ) ) );
        const OrvExpression::BinaryOperator op = matchCaseOff( e ) ? OrvExpression::boILike : OrvExpression::boLike;
        // The pattern is taken from the element's text and not through expression(), because
        // literalValue() would turn a pattern such as "100" into a number.
        if ( localNameOf( children.at( 1 ) ) == QLatin1String( "Literal" ) && childElements( children.at( 1 ) ).isEmpty() )
        {
          QString pattern;
          if ( !likePattern( children.at( 1 ).text(), wildCard, singleChar, escape, pattern ) )
            return Built();
          return binary( op, std::move( value ), leaf( new OrvExpression::NodeLiteral( pattern ) ) );
        }
        // A computed pattern is used as it stands, which is only right when
        // the filter uses the expression language's own wildcards.
        if ( wildCard != QLatin1String( "%" ) || singleChar != QLatin1String( "_" ) || escape != QLatin1String( "\\" ) )
          return Built();
        Built pattern = expression( children.at( 1 ), nesting + 1 );
        return pattern ? binary( op, std::move( value ), std::move( pattern ) ) : Built();
      }

      // A GML geometry, Box or Envelope as a geometry value of the expression.
      Built geometry( const QDomElement &e )
      {
        const QString name = localNameOf( e );
        std::unique_ptr<OrvGeometry> g;
        if ( name == QLatin1String( "Box" ) || name == QLatin1String( "Envelope" ) )
        {
          const OrvRectangle r = name == QLatin1String( "Box" ) ? OrvOgcUtils::rectangleFromGMLBox( e ) : OrvOgcUtils::rectangleFromGMLEnvelope( e );
          if ( !r.isNull() )
            g.reset( new OrvGeometry( OrvGeometry::fromRect( r ) ) );
        }
        else
          g.reset( OrvOgcUtils::geometryFromGML( e ) );
        if ( !g || g->isEmpty() )
          return Built();
        // The geometry travels in the tree as text, a geom_from_wkt() call on its WKT. An
        // unreadable or empty geometry fails the filter instead of becoming an operand.
        return call( QStringLiteral( "geom_from_wkt" ), vec( leaf( new OrvExpression::NodeLiteral( g->exportToWkt() ) ) ) );
      }

      // The operand of a spatial operator: the feature's geometry for a
      // property name, a GML geometry, or any other expression.
      Built spatialOperand( const QDomElement &e, int nesting )
      {
        const QString name = localNameOf( e );
        if ( name == QLatin1String( "PropertyName" ) )
          return call( QStringLiteral( "$geometry" ), std::vector<Built>() );
        if ( name == QLatin1String( "Literal" ) || name == QLatin1String( "Function" ) )
          return expression( e, nesting + 1 );
        return geometry( e );
      }

      // children is taken by value because this method edits it: the distance is removed from the
      // end and a missing property is added at the front, so that exactly two operands remain in
      // all cases.
      Built spatial( const QDomElement &e, QList<QDomElement> children, int nesting )
      {
        static const QMap<QString, QString> predicates
        {
          { QStringLiteral( "BBOX" ), QStringLiteral( "intersects" ) },
          { QStringLiteral( "Intersects" ), QStringLiteral( "intersects" ) },
          { QStringLiteral( "Contains" ), QStringLiteral( "contains" ) },
          { QStringLiteral( "Within" ), QStringLiteral( "within" ) },
          { QStringLiteral( "Touches" ), QStringLiteral( "touches" ) },
          { QStringLiteral( "Crosses" ), QStringLiteral( "crosses" ) },
          { QStringLiteral( "Overlaps" ), QStringLiteral( "overlaps" ) },
          { QStringLiteral( "Disjoint" ), QStringLiteral( "disjoint" ) },
          { QStringLiteral( "Equals" ), QStringLiteral( "equals" ) },
        };
        const QString name = localNameOf( e );
        const bool distanceOp = name == QLatin1String( "DWithin" ) || name == QLatin1String( "Beyond" );
        if ( !predicates.contains( name ) && !distanceOp )
          return Built();
        Built distance;
        if ( distanceOp )
        {
          if ( children.size() != 3 || localNameOf( children.last() ) != QLatin1String( "Distance" ) )
            return Built();
          bool ok = false;
          const double d = children.takeLast().text().trimmed().toDouble( &ok );
          if ( !ok || !std::isfinite( d ) || d < 0 )
            return Built();
          distance = leaf( new OrvExpression::NodeLiteral( d ) );
        }
        // BBOX may leave out the property: the feature's geometry is meant.
        if ( name == QLatin1String( "BBOX" ) && children.size() == 1 )
          children.prepend( QDomElement() );
        if ( children.size() != 2 )
          return Built();
        Built left = children.at( 0 ).isNull() ? call( QStringLiteral( "$geometry" ), std::vector<Built>() ) : spatialOperand( children.at( 0 ), nesting );
        Built right = spatialOperand( children.at( 1 ), nesting );
        if ( !left || !right )
          return Built();
        if ( distanceOp )
        {
          Built d = call( QStringLiteral( "distance" ), vec( std::move( left ), std::move( right ) ) );
          if ( !d )
            return Built();
          // DWithin at 100 becomes distance( a, b ) <= 100 and Beyond becomes distance( a, b ) >
          // 100, so a feature at exactly 100 matches only the first.
          return binary( name == QLatin1String( "DWithin" ) ? OrvExpression::boLE : OrvExpression::boGT, std::move( d ), std::move( distance ) );
        }
        return call( predicates.value( name ), vec( std::move( left ), std::move( right ) ) );
      }
  };
}

// The caller owns the result. Null stands for a null element, for a part of the filter that cannot
// be read and for a tree that came out too deep; the cases are not told apart.
OrvExpression *OrvOgcUtils::expressionFromOgcFilter( const QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  FilterReader reader;
  Built root = reader.filter( element, 0 );
  if ( !root || root.depth > MAX_FILTER_TREE_DEPTH )
    return nullptr;
  return new OrvExpression( root.node.release() );
}

// For an element that stands for a value, such as Literal, PropertyName, Add or Function; a
// condition such as PropertyIsEqualTo gives null here. Result and limits are as in
// expressionFromOgcFilter().
OrvExpression *OrvOgcUtils::expressionFromOgcExpression( const QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  FilterReader reader;
  Built root = reader.expression( element, 0 );
  if ( !root || root.depth > MAX_FILTER_TREE_DEPTH )
    return nullptr;
  return new OrvExpression( root.node.release() );
}

OrvGeometry *OrvOgcUtils::geometryFromGML( const QDomNode &geometryNode )
{
  const QDomElement elem = geometryNode.toElement();
  if ( elem.isNull() )
    return nullptr;
  GmlReading reading;
  // Only the srsName of this outermost element decides the axis order; one on a member or ring is
  // not looked at. The level starts at 1 for the geometry itself.
  reading.swap = OrvGmlCoordinates::swapsAxes( elem.attribute( QStringLiteral( "srsName" ) ) );
  OrvAbstractGeometryV2 *geometry = gmlGeometry( elem, reading, 1 );
  return geometry ? new OrvGeometry( geometry ) : nullptr;
}

OrvGeometry *OrvOgcUtils::geometryFromGML( const QString &xmlString )
{
  QDomDocument doc;
  QString message;
  int line = 0, column = 0;
  if ( !OrvXmlUtils::setContent( doc, xmlString, true ) )
  {
    // GML given without its namespace declaration: read it by local names.
    if ( !OrvXmlUtils::setContent( doc, xmlString, false, &message, &line, &column ) )
    {
      OrvMessageLog::logMessage( QObject::tr( "Cannot read the GML geometry: %1 at line %2, column %3" ).arg( message ).arg( line ).arg( column ), QStringLiteral( "GML" ) );
      return nullptr;
    }
  }
  return geometryFromGML( doc.documentElement() );
}

// A format other than exactly "GML3" gives GML 2, and a missing geometry gives a null element. The
// element is returned without being inserted into doc.
QDomElement OrvOgcUtils::geometryToGML( const OrvGeometry *geometry, QDomDocument &doc, const QString &format, int precision )
{
  if ( !geometry || !geometry->constGet() )
    return QDomElement();
  // The elements go into the GML namespace itself (not a bare "gml" name).
  if ( format == QLatin1String( "GML3" ) )
    return geometry->constGet()->asGML3( doc, precision, GML_NS );
  return geometry->constGet()->asGML2( doc, precision, GML_NS );
}

QDomElement OrvOgcUtils::geometryToGML( const OrvGeometry *geometry, QDomDocument &doc, int precision )
{
  return geometryToGML( geometry, doc, QStringLiteral( "GML2" ), precision );
}

OrvRectangle OrvOgcUtils::rectangleFromGMLBox( const QDomNode &boxNode )
{
  const QDomElement box = boxNode.toElement();
  if ( box.isNull() || localNameOf( box ) != QLatin1String( "Box" ) )
    return OrvRectangle();
  QVector<double> values;
  const QDomElement coordinates = firstChild( box, QStringLiteral( "coordinates" ) );
  if ( !coordinates.isNull() )
    return readCoordinates( coordinates, values ) ? boxFrom( values ) : OrvRectangle();
  // <gml:coord><gml:X/><gml:Y/></gml:coord> twice
  for ( QDomElement coord = box.firstChildElement(); !coord.isNull(); coord = coord.nextSiblingElement() )
  {
    if ( localNameOf( coord ) != QLatin1String( "coord" ) )
      continue;
    bool okX = false, okY = false;
    // Each coord adds two numbers and a Z is ignored, so two coords give the four that boxFrom()
    // expects; one or three coords end in a default rectangle.
    values << firstChild( coord, QStringLiteral( "X" ) ).text().toDouble( &okX ) << firstChild( coord, QStringLiteral( "Y" ) ).text().toDouble( &okY );
    if ( !okX || !okY )
      return OrvRectangle();
  }
  return boxFrom( values );
}

OrvRectangle OrvOgcUtils::rectangleFromGMLEnvelope( const QDomNode &envelopeNode )
{
  const QDomElement env = envelopeNode.toElement();
  if ( env.isNull() || localNameOf( env ) != QLatin1String( "Envelope" ) )
    return OrvRectangle();
  QVector<double> values;
  const QDomElement lower = firstChild( env, QStringLiteral( "lowerCorner" ) );
  const QDomElement upper = firstChild( env, QStringLiteral( "upperCorner" ) );
  // The dimension may stand on the envelope or only on its lower corner. It tells how the numbers
  // are split into corners: six numbers are two corners in 3D but no valid box in 2D.
  const int dim = env.attribute( QStringLiteral( "srsDimension" ), lower.attribute( QStringLiteral( "srsDimension" ), QStringLiteral( "2" ) ) ).toInt();
  if ( !lower.isNull() && !upper.isNull() )
  {
    // Relies on readNumbers() adding to values: "1 2" followed by "3 4" must leave 1, 2, 3, 4 for
    // boxFrom(). The pos children at the end are gathered in the same way.
    if ( !readNumbers( lower.text(), values ) || !readNumbers( upper.text(), values ) )
      return OrvRectangle();
    return boxFrom( values, dim == 3 ? 3 : 2 );
  }
  const QDomElement coordinates = firstChild( env, QStringLiteral( "coordinates" ) );
  if ( !coordinates.isNull() )
    return readCoordinates( coordinates, values ) ? boxFrom( values ) : OrvRectangle();
  for ( QDomElement pos = env.firstChildElement(); !pos.isNull(); pos = pos.nextSiblingElement() )
    if ( localNameOf( pos ) == QLatin1String( "pos" ) && !readNumbers( pos.text(), values ) )
      return OrvRectangle();
  return boxFrom( values, dim == 3 ? 3 : 2 );
}

QDomElement OrvOgcUtils::rectangleToGMLBox( const OrvRectangle *box, QDomDocument &doc, int precision )
{
  if ( !box )
    return QDomElement();
  QDomElement boxElem = gmlElement( doc, QStringLiteral( "Box" ) );
  QDomElement coords = gmlElement( doc, QStringLiteral( "coordinates" ) );
  // The separators are stated although they are the defaults, so that the text, for example "0,0
  // 10,5" with the minimum corner first, can be split without knowing them.
  coords.setAttribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
  coords.setAttribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
  const QString text = OrvGeometryUtils::formatNumber( box->xMinimum(), precision ) + ',' + OrvGeometryUtils::formatNumber( box->yMinimum(), precision ) + ' '
                       + OrvGeometryUtils::formatNumber( box->xMaximum(), precision ) + ',' + OrvGeometryUtils::formatNumber( box->yMaximum(), precision );
  coords.appendChild( doc.createTextNode( text ) );
  boxElem.appendChild( coords );
  return boxElem;
}

// The counterpart of the corner form in rectangleFromGMLEnvelope(): the numbers of a corner are
// separated by a blank, not by the comma used in a Box. No srsDimension is written, as the corners
// are 2D, which is what the reader assumes without it.
QDomElement OrvOgcUtils::rectangleToGMLEnvelope( const OrvRectangle *env, QDomDocument &doc, int precision )
{
  if ( !env )
    return QDomElement();
  QDomElement envElem = gmlElement( doc, QStringLiteral( "Envelope" ) );
  QDomElement lower = gmlElement( doc, QStringLiteral( "lowerCorner" ) );
  lower.appendChild( doc.createTextNode( OrvGeometryUtils::formatNumber( env->xMinimum(), precision ) + ' ' + OrvGeometryUtils::formatNumber( env->yMinimum(), precision ) ) );
  QDomElement upper = gmlElement( doc, QStringLiteral( "upperCorner" ) );
  upper.appendChild( doc.createTextNode( OrvGeometryUtils::formatNumber( env->xMaximum(), precision ) + ' ' + OrvGeometryUtils::formatNumber( env->yMaximum(), precision ) ) );
  envElem.appendChild( lower );
  envElem.appendChild( upper );
  return envElem;
}

QColor OrvOgcUtils::colorFromOgcFill( const QDomElement &fillElement )
{
  QColor color;
  // Held back until the loop ends because the parameters may come in either order; an alpha set
  // early would be lost when a later "fill" replaces the colour. A missing or out-of-range opacity
  // leaves the colour's own alpha alone, and without a readable fill the returned colour is
  // invalid.
  double opacity = 1.0;
  bool haveOpacity = false;
  for ( QDomElement p = fillElement.firstChildElement(); !p.isNull(); p = p.nextSiblingElement() )
  {
    const QString local = localNameOf( p );
    if ( local != QLatin1String( "CssParameter" ) && local != QLatin1String( "SvgParameter" ) )
      continue;
    const QString name = p.attribute( QStringLiteral( "name" ) );
    if ( name == QLatin1String( "fill" ) )
      color = QColor( p.text().trimmed() );
    else if ( name == QLatin1String( "fill-opacity" ) )
    {
      bool ok = false;
      const double v = p.text().trimmed().toDouble( &ok );
      if ( ok && v >= 0 && v <= 1 )
      {
        opacity = v;
        haveOpacity = true;
      }
    }
  }
  if ( color.isValid() && haveOpacity )
    color.setAlphaF( opacity );
  return color;
}

// An expression that did not parse is refused before its tree is touched. errorMessage may be
// null; otherwise it is set in every case and is empty after success, so an old message does not
// survive.
QDomElement OrvOgcUtils::expressionToOgcFilter( const OrvExpression &exp, QDomDocument &doc, QString *errorMessage )
{
  if ( exp.hasParserError() )
  {
    if ( errorMessage )
      *errorMessage = exp.parserErrorString();
    return QDomElement();
  }
  FilterWriter writer( doc );
  const QDomElement body = writer.filter( exp.rootNode() );
  if ( errorMessage )
    *errorMessage = writer.error;
  if ( body.isNull() )
    return QDomElement();
  QDomElement filter = ogcElement( doc, QStringLiteral( "Filter" ) );
  filter.appendChild( body );
  return filter;
}

// Works like expressionToOgcFilter() for an expression that yields a value, but returns the
// element itself with no enclosing Filter: a + 1 gives a bare Add element. A condition such as a =
// 1 fails here.
QDomElement OrvOgcUtils::expressionToOgcExpression( const OrvExpression &exp, QDomDocument &doc, QString *errorMessage )
{
  if ( exp.hasParserError() )
  {
    if ( errorMessage )
      *errorMessage = exp.parserErrorString();
    return QDomElement();
  }
  FilterWriter writer( doc );
  const QDomElement element = writer.expression( exp.rootNode() );
  if ( errorMessage )
    *errorMessage = writer.error;
  return element;
}
