/*
 * Stores copies of placed labels and finds them by map point or rectangle through a uniform grid.
 * An insert only appends and marks the grid stale; the next query builds it anew, although queries
 * are const. A query first collects label indexes from the grid cells it touches, then tests those
 * labels exactly and returns copies in insertion order.
 */
#include "rendering/orvlabelsearchtree.h"

#include <QPolygonF>
#include <cmath>

void OrvLabelSearchTree::clear()
{
  mLabels.clear();
  mCells.clear();
  mCols = mRows = 0;
  mDirty = false;
}

bool OrvLabelSearchTree::insertLabel( const OrvLabelPosition &position )
{
  const OrvRectangle &r = position.labelRect;
  // One NaN or infinite edge would spoil the bounds and cell size that rebuild() derives from all
  // labels together.
  if ( !std::isfinite( r.xMinimum() ) || !std::isfinite( r.yMinimum() ) || !std::isfinite( r.xMaximum() ) || !std::isfinite( r.yMaximum() ) )
    return false;
  mLabels.append( position );
  mDirty = true;
  return true;
}

void OrvLabelSearchTree::rebuild() const
{
  mDirty = false;
  mCells.clear();
  mCols = mRows = 0;
  if ( mLabels.isEmpty() )
    return;
  double x0 = mLabels.at( 0 ).labelRect.xMinimum(), y0 = mLabels.at( 0 ).labelRect.yMinimum();
  double x1 = mLabels.at( 0 ).labelRect.xMaximum(), y1 = mLabels.at( 0 ).labelRect.yMaximum();
  for ( const OrvLabelPosition &p : mLabels )
  {
    x0 = std::min( x0, p.labelRect.xMinimum() );
    y0 = std::min( y0, p.labelRect.yMinimum() );
    x1 = std::max( x1, p.labelRect.xMaximum() );
    y1 = std::max( y1, p.labelRect.yMaximum() );
  }
  // Aims at about one cell per label: 100 labels give 10 cells along the longer side, with 512 as
  // the limit.
  const int side = std::max( 1, std::min( 512, static_cast<int>( std::sqrt( static_cast<double>( mLabels.size() ) ) ) ) );
  mX0 = x0;
  mY0 = y0;
  // Cells are square. With 100 labels over 200 x 50 units a cell is 20 wide, giving 10 columns and
  // 3 rows. The lower bound avoids a division by zero when all labels lie on one point.
  mCell = std::max( std::max( x1 - x0, y1 - y0 ) / side, 1e-12 );
  mCols = std::min( side, static_cast<int>( ( x1 - x0 ) / mCell ) + 1 );
  mRows = std::min( side, static_cast<int>( ( y1 - y0 ) / mCell ) + 1 );
  mCells.resize( mCols * mRows );
  for ( int i = 0; i < mLabels.size(); ++i )
  {
    const OrvRectangle &r = mLabels.at( i ).labelRect;
    // An edge on the far border lands one past the end, as 200 / 20 = 10 does with 10 columns, so
    // it is clamped into the last cell.
    const int c0 = std::clamp( static_cast<int>( ( r.xMinimum() - mX0 ) / mCell ), 0, mCols - 1 );
    const int c1 = std::clamp( static_cast<int>( ( r.xMaximum() - mX0 ) / mCell ), 0, mCols - 1 );
    const int r0 = std::clamp( static_cast<int>( ( r.yMinimum() - mY0 ) / mCell ), 0, mRows - 1 );
    const int r1 = std::clamp( static_cast<int>( ( r.yMaximum() - mY0 ) / mCell ), 0, mRows - 1 );
    for ( int row = r0; row <= r1; ++row )
      for ( int col = c0; col <= c1; ++col )
        mCells[row * mCols + col].append( i );
  }
}

QVector<int> OrvLabelSearchTree::candidates( const OrvRectangle &rect ) const
{
  if ( mDirty )
    rebuild();
  QVector<int> out;
  if ( mCols == 0 || !std::isfinite( rect.xMinimum() ) || !std::isfinite( rect.xMaximum() )
       || !std::isfinite( rect.yMinimum() ) || !std::isfinite( rect.yMaximum() ) )
    return out;
  const double gx0 = ( rect.xMinimum() - mX0 ) / mCell, gx1 = ( rect.xMaximum() - mX0 ) / mCell;
  const double gy0 = ( rect.yMinimum() - mY0 ) / mCell, gy1 = ( rect.yMaximum() - mY0 ) / mCell;
  if ( gx1 < 0 || gy1 < 0 || gx0 >= mCols || gy0 >= mRows )
    return out;
  const int c0 = std::clamp( static_cast<int>( gx0 ), 0, mCols - 1 ), c1 = std::clamp( static_cast<int>( gx1 ), 0, mCols - 1 );
  const int r0 = std::clamp( static_cast<int>( gy0 ), 0, mRows - 1 ), r1 = std::clamp( static_cast<int>( gy1 ), 0, mRows - 1 );
  // A label is listed in each cell its rectangle covers, so a wide query can meet it several
  // times.
  QVector<bool> seen( mLabels.size(), false );
  for ( int row = r0; row <= r1; ++row )
    for ( int col = c0; col <= c1; ++col )
      for ( int i : mCells.at( row * mCols + col ) )
        if ( !seen[i] )
        {
          seen[i] = true;
          out.append( i );
        }
  // Cells are walked row by row; sorting the indexes restores insertion order.
  std::sort( out.begin(), out.end() );
  return out;
}

QList<OrvLabelPosition> OrvLabelSearchTree::labelsAtPosition( const OrvPoint &point ) const
{
  QList<OrvLabelPosition> out;
  for ( int i : candidates( OrvRectangle( point.x(), point.y(), point.x(), point.y() ) ) )
  {
    const OrvLabelPosition &p = mLabels.at( i );
    if ( !p.labelRect.contains( point ) )
      continue;
    // With fewer than three corners there is no outline, and the bounding rectangle alone decides.
    if ( p.cornerPoints.size() >= 3 )
    {
      QPolygonF poly;
      for ( const OrvPoint &c : p.cornerPoints )
        poly << QPointF( c.x(), c.y() );
      if ( !poly.containsPoint( QPointF( point.x(), point.y() ), Qt::OddEvenFill ) )
      {
        // On the outline counts as inside.
        bool onEdge = false;
        for ( int k = 0; k < poly.size() && !onEdge; ++k )
        {
          const QPointF a = poly.at( k ), b = poly.at( ( k + 1 ) % poly.size() );
          const double len = std::hypot( b.x() - a.x(), b.y() - a.y() );
          const double cross = std::fabs( ( b.x() - a.x() ) * ( point.y() - a.y() ) - ( b.y() - a.y() ) * ( point.x() - a.x() ) );
          // cross / len is the point's distance from the line through a and b. An edge 10 long
          // tolerates just under 1e-8; repeated corners (len 0) are passed over.
          onEdge = len > 0 && cross / len < 1e-9 * std::max( 1.0, len );
        }
        if ( !onEdge )
          continue;
      }
    }
    out.append( p );
  }
  return out;
}

QList<OrvLabelPosition> OrvLabelSearchTree::labelsWithinRect( const OrvRectangle &rect ) const
{
  QList<OrvLabelPosition> out;
  for ( int i : candidates( rect ) )
  {
    const OrvLabelPosition &p = mLabels.at( i );
    if ( p.labelRect.intersects( rect ) )
      out.append( p );
  }
  return out;
}
