/*
 * Draws features through a tree of rules, in which each rule can have a filter, a scale range, a
 * symbol and child rules. startRender() selects the children that take part and builds a
 * pre-filter from their filters, renderFeature() only queues jobs, and stopRender() draws the
 * queue and then empties it, so the three have to be called in this order. The same tree also
 * answers which symbols and legend keys a feature gets, and is converted to and from XML and SLD.
 * A rule owns its symbol and its children, and the renderer owns the root rule.
 */
#include "symbology/renderers/orvrulebasedrendererv2.h"

#include <QUuid>

#include "symbology/renderers/orvcategorizedsymbolrendererv2.h"
#include "expressions/orvexpression.h"
#include "symbology/renderers/orvgraduatedsymbolrendererv2.h"
#include "ogc/orvogcutils.h"
#include "symbology/renderers/orvrulefilternode.h"
#include "symbology/renderers/orvsinglesymbolrendererv2.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvobjectwatch.h"

OrvSymbolV2 *symbolFromSldRule( QDomElement &rule, Orvo::GeometryType geomType );

// Takes the symbol over. Each new rule gets a random key, by which the legend finds it; clone()
// and create() then replace it with the key of the copied or saved rule.
OrvRuleBasedRendererV2::Rule::Rule( OrvSymbolV2 *symbol, int scaleMinDenom, int scaleMaxDenom, const QString &filterExp,
                                    const QString &label, const QString &description, bool elseRule )
  : mSymbol( symbol )
  , mScaleMinDenom( scaleMinDenom )
  , mScaleMaxDenom( scaleMaxDenom )
  , mFilterExp( filterExp )
  , mLabel( label )
  , mDescription( description )
  , mElseRule( elseRule )
  , mRuleKey( QUuid::createUuid().toString() )
{
  initFilter();
}

OrvRuleBasedRendererV2::Rule::~Rule()
{
  OrvObjectWatch::destroyed( this );
  qDeleteAll( mChildren );
}

// Brings the parsed filter and the two flags in line with the filter text, so it has to run after
// each change of the text or of the else flag. An else rule and a rule with blank text end up
// without a filter, but they are told apart by mElseRule: the second takes every feature that
// reaches it.
void OrvRuleBasedRendererV2::Rule::initFilter()
{
  mFilterBroken = false;
  if ( mElseRule || mFilterExp.compare( QLatin1String( "ELSE" ), Qt::CaseInsensitive ) == 0 )
  {
    // The text ELSE, in upper or lower case, makes an else rule even if the flag was not set. SLD
    // import relies on this.
    mElseRule = true;
    mFilter.reset();
  }
  else if ( mFilterExp.trimmed().isEmpty() )
    mFilter.reset();
  else
  {
    // An expression that does not parse is kept together with the flag, so code that uses mFilter
    // has to look at mFilterBroken first.
    mFilter.reset( new OrvExpression( mFilterExp ) );
    mFilterBroken = mFilter->hasParserError();
  }
}

void OrvRuleBasedRendererV2::Rule::setFilterExpression( const QString &filterExp )
{
  mFilterExp = filterExp;
  initFilter();
}

void OrvRuleBasedRendererV2::Rule::setSymbol( OrvSymbolV2 *sym )
{
  // Passing the symbol already held changes nothing, so the rule does not delete a symbol it goes
  // on using.
  if ( sym != mSymbol.get() )
    mSymbol.reset( sym );
}

void OrvRuleBasedRendererV2::Rule::setIsElse( bool iselse )
{
  mElseRule = iselse;
  // The text has to go as well, because initFilter() would read ELSE and turn the rule back into
  // an else rule.
  if ( !iselse && mFilterExp.compare( QLatin1String( "ELSE" ), Qt::CaseInsensitive ) == 0 )
    mFilterExp.clear();
  initFilter();
  // The parent keeps a separate list of its else children, which renderFeature() reads, so it must
  // be rebuilt when the flag changes.
  if ( mParent )
    mParent->updateElseRules();
}

void OrvRuleBasedRendererV2::Rule::appendChild( Rule *rule )
{
  // A rule that already has a parent is refused, since two parents would both delete it. The
  // refusal is silent and the caller still owns the rule; to move a rule, take it from its old
  // parent first.
  if ( !rule || rule->mParent || rule == this )
    return;
  mChildren.append( rule );
  rule->mParent = this;
  updateElseRules();
}

void OrvRuleBasedRendererV2::Rule::insertChild( int i, Rule *rule )
{
  if ( !rule || rule->mParent || rule == this )
    return;
  // Positions outside the list are clamped: -1 inserts at the front, and a number beyond the end
  // appends.
  mChildren.insert( qBound( 0, i, mChildren.size() ), rule );
  rule->mParent = this;
  updateElseRules();
}

void OrvRuleBasedRendererV2::Rule::removeChild( Rule *rule )
{
  if ( !mChildren.contains( rule ) )
    return;
  mChildren.removeAll( rule );
  delete rule;
  // The else list may still hold the pointer just deleted. Rebuilding reads only mChildren, so the
  // deleted rule is not touched.
  updateElseRules();
}

void OrvRuleBasedRendererV2::Rule::removeChildAt( int i )
{
  if ( i < 0 || i >= mChildren.size() )
    return;
  delete mChildren.takeAt( i );
  updateElseRules();
}

// Hands the rule back to the caller, who owns it from then on. Returns null if it is not a direct
// child; deeper descendants are not searched.
OrvRuleBasedRendererV2::Rule *OrvRuleBasedRendererV2::Rule::takeChild( Rule *rule )
{
  if ( !rule || !mChildren.contains( rule ) )
    return nullptr;
  mChildren.removeAll( rule );
  // Without a parent the rule can be given to appendChild() or insertChild() again, which refuse a
  // rule that has one.
  rule->mParent = nullptr;
  updateElseRules();
  return rule;
}

OrvRuleBasedRendererV2::Rule *OrvRuleBasedRendererV2::Rule::takeChildAt( int i )
{
  if ( i < 0 || i >= mChildren.size() )
    return nullptr;
  Rule *rule = mChildren.takeAt( i );
  rule->mParent = nullptr;
  updateElseRules();
  return rule;
}

// Searches depth first, starting with this rule. Should two rules share a key, the first one met
// is returned.
OrvRuleBasedRendererV2::Rule *OrvRuleBasedRendererV2::Rule::findRuleByKey( const QString &key )
{
  if ( key == mRuleKey )
    return this;
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    if ( Rule *r = rule->findRuleByKey( key ) )
      return r;
  }
  return nullptr;
}

void OrvRuleBasedRendererV2::Rule::updateElseRules()
{
  // The list holds plain pointers to rules owned through mChildren, so it is rebuilt from there
  // after each change to the children.
  mElseRules.clear();
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    if ( rule->isElse() )
      mElseRules << rule;
  }
}

OrvRuleBasedRendererV2::RuleList OrvRuleBasedRendererV2::Rule::descendants() const
{
  // Lists each child directly before its own descendants. The rule itself is not included.
  RuleList list;
  const RuleList children = mChildren;
  for ( Rule *c : children )
  {
    list += c;
    list += c->descendants();
  }
  return list;
}

QString OrvRuleBasedRendererV2::Rule::dump( int indent ) const
{
  const QString off = QString().fill( QChar( ' ' ), indent );
  QString symbolDump = mSymbol ? mSymbol->dump() : QStringLiteral( "[]" );
  QString msg = off + QStringLiteral( "RULE %1 - scale [%2,%3] - filter %4 - %5\n" )
                .arg( mLabel ).arg( mScaleMinDenom ).arg( mScaleMaxDenom ).arg( mFilterExp, symbolDump );
  QStringList lst;
  for ( Rule *rule : mChildren )
    lst.append( rule->dump( indent + 2 ) );
  msg += lst.join( QStringLiteral( "\n" ) );
  return msg;
}

// Gathers the columns of the whole subtree, including rules that are switched off or out of scale,
// so the answer does not depend on the state of a render.
QSet<QString> OrvRuleBasedRendererV2::Rule::usedAttributes() const
{
  QSet<QString> attrs;
  if ( mFilter )
  {
    for ( const QString &c : mFilter->referencedColumns() )
      attrs.insert( c );
  }
  if ( mSymbol )
    attrs.unite( mSymbol->usedAttributes() );
  for ( Rule *rule : mChildren )
    attrs.unite( rule->usedAttributes() );
  return attrs;
}

bool OrvRuleBasedRendererV2::Rule::needsGeometry() const
{
  if ( mFilter && mFilter->needsGeometry() )
    return true;
  for ( Rule *rule : mChildren )
  {
    if ( rule->needsGeometry() )
      return true;
  }
  return false;
}

// The pointers still belong to the rules and must not be deleted by the caller. Symbols of
// inactive rules are included.
OrvSymbolV2List OrvRuleBasedRendererV2::Rule::symbols( const OrvRenderContext &context ) const
{
  OrvSymbolV2List lst;
  if ( mSymbol )
    lst.append( mSymbol.get() );
  for ( Rule *rule : mChildren )
    lst += rule->symbols( context );
  return lst;
}

OrvLegendSymbolListV2 OrvRuleBasedRendererV2::Rule::legendSymbolItemsV2( int currentLevel ) const
{
  OrvLegendSymbolListV2 lst;
  // At level -1 the rule adds no item of its own and its children start at level 0. A root asked
  // with -1 thus stays out of the legend, while its key is still given as the parent key of the
  // first level.
  if ( currentLevel != -1 )
  {
    lst << OrvLegendSymbolItemV2( mSymbol.get(), mLabel, mRuleKey, true, mScaleMinDenom, mScaleMaxDenom, currentLevel,
                                 mParent ? mParent->mRuleKey : QString() );
  }
  for ( Rule *rule : mChildren )
    lst << rule->legendSymbolItemsV2( currentLevel + 1 );
  return lst;
}

bool OrvRuleBasedRendererV2::Rule::isFilterOK( OrvFeature &f, OrvRenderContext *context ) const
{
  // Asked first, because a broken filter is still stored in mFilter. Such a rule takes no feature,
  // unlike a rule without a filter, which takes all of them.
  if ( mFilterBroken )
    return false;
  if ( !mFilter || mElseRule )
    return true;
  QVariant res;
  if ( context )
  {
    // The feature and its fields have to be in the context before the filter is evaluated, as it
    // reads its column values from there.
    OrvExpressionContext &ec = context->expressionContext();
    ec.setFeature( f );
    if ( f.fields() )
      ec.setFields( *f.fields() );
    res = mFilter->evaluate( &ec );
    // A filter that no longer prepares (a function unregistered while the
    // map draws) takes no feature from then on: the layer says why. One that
    // fails on some values only takes none of those, as it should.
    if ( mFilter->hasEvalError() && !mFilter->prepare( &ec ) )
      context->noteDrawingError( QStringLiteral( "A rule's filter could not be evaluated: %1" ).arg( mFilter->evalErrorString() ) );
  }
  else
    res = mFilter->evaluate( &f, f.fields() ? *f.fields() : OrvFields() );
  // OrvRuleFilterNode judges the result here and also wraps each rule's filter in the tree that
  // startRender() builds, so a change to how results are judged affects both places.
  return OrvRuleFilterNode::takes( res );
}

bool OrvRuleBasedRendererV2::Rule::isScaleOK( double scale ) const
{
  // A scale of about zero passes every rule, whatever its bounds are.
  if ( qFuzzyIsNull( scale ) )
    return true;
  if ( mScaleMinDenom == 0 && mScaleMaxDenom == 0 )
    return true;
  // A bound of 0 means no limit on that side, and both bounds are inclusive: a rule from 1000 to
  // 5000 takes the scales 1000 and 5000 but not 999 or 5001.
  if ( mScaleMinDenom != 0 && mScaleMinDenom > scale )
    return false;
  if ( mScaleMaxDenom != 0 && mScaleMaxDenom < scale )
    return false;
  return true;
}

OrvRuleBasedRendererV2::Rule *OrvRuleBasedRendererV2::Rule::clone() const
{
  // Symbols are cloned because each rule deletes its own. The active state and the key are not
  // constructor arguments and are copied afterwards; with the same keys, legend items of one tree
  // also find their rule in the other.
  Rule *newrule = new Rule( mSymbol ? mSymbol->clone() : nullptr, mScaleMinDenom, mScaleMaxDenom, mFilterExp, mLabel, mDescription, mElseRule );
  newrule->setActive( mIsActive );
  newrule->setRuleKey( mRuleKey );
  // Adding the copies through appendChild() sets their parent and fills the else list of the new
  // rule.
  for ( Rule *rule : mChildren )
    newrule->appendChild( rule->clone() );
  return newrule;
}

QDomElement OrvRuleBasedRendererV2::Rule::save( QDomDocument &doc, OrvSymbolV2Map &symbolMap ) const
{
  QDomElement ruleElem = doc.createElement( QStringLiteral( "rule" ) );
  if ( mSymbol )
  {
    // The map's size before the insertion serves as the index, so the first symbol met is "0" and
    // the next is "1". This needs one map, empty at the start, to be shared by the whole
    // recursion. The map only borrows the symbols.
    const int symbolIndex = symbolMap.size();
    symbolMap[QString::number( symbolIndex )] = mSymbol.get();
    ruleElem.setAttribute( QStringLiteral( "symbol" ), symbolIndex );
  }
  if ( !mFilterExp.isEmpty() )
    ruleElem.setAttribute( QStringLiteral( "filter" ), mFilterExp );
  // Values that equal the defaults are left out here and below. create() has to assume the same
  // ones: 0 for both scale bounds, active, and not an else rule.
  if ( mScaleMinDenom != 0 )
    ruleElem.setAttribute( QStringLiteral( "scalemindenom" ), mScaleMinDenom );
  if ( mScaleMaxDenom != 0 )
    ruleElem.setAttribute( QStringLiteral( "scalemaxdenom" ), mScaleMaxDenom );
  if ( !mLabel.isEmpty() )
    ruleElem.setAttribute( QStringLiteral( "label" ), mLabel );
  if ( !mDescription.isEmpty() )
    ruleElem.setAttribute( QStringLiteral( "description" ), mDescription );
  if ( !mIsActive )
    ruleElem.setAttribute( QStringLiteral( "checkstate" ), 0 );
  if ( mElseRule )
    ruleElem.setAttribute( QStringLiteral( "else" ), 1 );
  ruleElem.setAttribute( QStringLiteral( "key" ), mRuleKey );
  for ( Rule *rule : mChildren )
    ruleElem.appendChild( rule->save( doc, symbolMap ) );
  return ruleElem;
}

OrvRuleBasedRendererV2::Rule *OrvRuleBasedRendererV2::Rule::create( QDomElement &ruleElem, OrvSymbolV2Map &symbolMap )
{
  OrvSymbolV2 *symbol = nullptr;
  const QString symbolIdx = ruleElem.attribute( QStringLiteral( "symbol" ) );
  // take() moves the symbol out of the map, so the rule becomes its owner and a later clearing of
  // the map cannot delete it. A second rule that names the same index gets no symbol.
  if ( !symbolIdx.isEmpty() && symbolMap.contains( symbolIdx ) )
    symbol = symbolMap.take( symbolIdx );
  Rule *rule = new Rule( symbol, ruleElem.attribute( QStringLiteral( "scalemindenom" ), QStringLiteral( "0" ) ).toInt(),
                         ruleElem.attribute( QStringLiteral( "scalemaxdenom" ), QStringLiteral( "0" ) ).toInt(),
                         ruleElem.attribute( QStringLiteral( "filter" ) ), ruleElem.attribute( QStringLiteral( "label" ) ),
                         ruleElem.attribute( QStringLiteral( "description" ) ), ruleElem.attribute( QStringLiteral( "else" ), QStringLiteral( "0" ) ).toInt() );
  const QString key = ruleElem.attribute( QStringLiteral( "key" ) );
  // Without a saved key the random one from the constructor stays.
  if ( !key.isEmpty() )
    rule->setRuleKey( key );
  rule->setActive( ruleElem.attribute( QStringLiteral( "checkstate" ), QStringLiteral( "1" ) ).toInt() );
  for ( QDomElement childRuleElem = ruleElem.firstChildElement( QStringLiteral( "rule" ) ); !childRuleElem.isNull();
        childRuleElem = childRuleElem.nextSiblingElement( QStringLiteral( "rule" ) ) )
  {
    rule->appendChild( create( childRuleElem, symbolMap ) );
  }
  return rule;
}

QString OrvRuleBasedRendererV2::Rule::elseCondition() const
{
  typedef OrvExpression E;
  // What the active siblings take, as rulesForFeature() asks it: a sibling
  // without filter takes everything, one whose filter does not parse nothing.
  std::unique_ptr<E::Node> taken;
  const RuleList siblings = mParent ? mParent->mChildren : RuleList();
  for ( const Rule *rule : siblings )
  {
    if ( rule == this || rule->isElse() || !rule->active() || rule->mFilterBroken )
      continue;
    if ( !rule->mFilter )
      return QStringLiteral( "FALSE" );
    E::Node *node = rule->mFilter->rootNode()->clone();
    // For siblings with the filters a = 1 and b = 2 the tree grows to a = 1 OR b = 2, and the
    // returned text is the negation of that. The nodes are clones, because the operator nodes take
    // over their operands while the siblings keep their filters. release() empties the pointer
    // before reset(), so the tree built so far is not deleted.
    taken.reset( taken ? new E::NodeBinaryOperator( E::boOr, taken.release(), node ) : node );
  }
  return taken ? E( new E::NodeUnaryOperator( E::uoNot, taken.release() ) ).dump() : QString();
}

// The properties come in by value, so a filter joined here reaches this rule's children but not
// its siblings.
void OrvRuleBasedRendererV2::Rule::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  // The parent rules' filters and this one's, joined as trees: as text,
  // an OR of one would take in the others, and a comment swallow them.
  const QString inherited = props.value( QStringLiteral( "filter" ) );
  // An else rule's own filter is what its siblings leave; a reader draws
  // with a rule that has no filter every feature, the others' too. At the
  // top, where nothing else limits it, it is written as the else filter;
  // below it, and for its children, as the filter it stands for.
  const QString own = mElseRule ? elseCondition() : mFilterExp;
  const bool elseFilter = mElseRule && inherited.isEmpty();
  if ( !own.isEmpty() )
  {
    if ( inherited.isEmpty() )
      props[QStringLiteral( "filter" )] = own;
    else
    {
      OrvFeatureRequest joined;
      joined.setFilterExpression( inherited ).combineFilterExpression( own );
      const OrvExpression *both = joined.filterExpression();
      // Where one does not parse, its text stays, and no filter is written.
      props[QStringLiteral( "filter" )] = both->rootNode() ? both->dump() : both->expression();
    }
  }
  // A rule without a symbol writes no element of its own. It still matters, because its filter is
  // passed on to its children.
  if ( mSymbol )
  {
    QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
    element.appendChild( ruleElem );
    // The SE schema fixes the order of a rule's parts: name, filter, scale bounds, then
    // symbolizers. The steps below follow it and cannot be swapped freely.
    QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
    nameElem.appendChild( doc.createTextNode( mLabel ) );
    ruleElem.appendChild( nameElem );
    if ( elseFilter )
      ruleElem.appendChild( doc.createElement( QStringLiteral( "se:ElseFilter" ) ) );
    else if ( !props.value( QStringLiteral( "filter" ) ).isEmpty() )
    {
      OrvExpression expression( props.value( QStringLiteral( "filter" ) ) );
      if ( !expression.hasParserError() )
      {
        const QDomElement filterElem = OrvOgcUtils::expressionToOgcFilter( expression, doc );
        if ( !filterElem.isNull() )
          ruleElem.appendChild( filterElem );
      }
    }
    if ( mScaleMinDenom != 0 )
    {
      QDomElement e = doc.createElement( QStringLiteral( "se:MinScaleDenominator" ) );
      e.appendChild( doc.createTextNode( QString::number( mScaleMinDenom ) ) );
      ruleElem.appendChild( e );
    }
    if ( mScaleMaxDenom != 0 )
    {
      QDomElement e = doc.createElement( QStringLiteral( "se:MaxScaleDenominator" ) );
      e.appendChild( doc.createTextNode( QString::number( mScaleMaxDenom ) ) );
      ruleElem.appendChild( e );
    }
    mSymbol->toSld( doc, ruleElem, props );
  }
  // Children go into the same element as their parent, since SLD rules do not nest. This is why
  // each one has to carry the filters of the rules above it.
  for ( Rule *rule : mChildren )
    rule->toSld( doc, element, props );
}

OrvRuleBasedRendererV2::Rule *OrvRuleBasedRendererV2::Rule::createFromSld( QDomElement &ruleElem, Orvo::GeometryType geomType )
{
  // Only the part after the last colon is compared, so "se:Rule", "sld:Rule" and "Rule" are all
  // accepted.
  if ( ruleElem.tagName().section( ':', -1 ) != QLatin1String( "Rule" ) )
    return nullptr;
  QString label;
  QString description;
  QString filterExp;
  // Both bounds are read below as floating-point numbers and then cut to whole ones. Text such as
  // "25000.0" or "1e5" is understood this way, while toInt() would give 0, which means no bound.
  int scaleMinDenom = 0;
  int scaleMaxDenom = 0;
  for ( QDomElement child = ruleElem.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    const QString tag = child.tagName().section( ':', -1 );
    if ( tag == QLatin1String( "Name" ) )
      label = child.text();
    else if ( tag == QLatin1String( "Description" ) )
      description = child.text().trimmed();
    else if ( tag == QLatin1String( "Filter" ) )
    {
      std::unique_ptr<OrvExpression> filter( OrvOgcUtils::expressionFromOgcFilter( child ) );
      if ( filter && !filter->hasParserError() )
        filterExp = filter->expression();
    }
    else if ( tag == QLatin1String( "ElseFilter" ) )
      filterExp = QStringLiteral( "ELSE" );
    else if ( tag == QLatin1String( "MinScaleDenominator" ) )
      scaleMinDenom = static_cast<int>( child.text().toDouble() );
    else if ( tag == QLatin1String( "MaxScaleDenominator" ) )
      scaleMaxDenom = static_cast<int>( child.text().toDouble() );
  }
  OrvSymbolV2 *symbol = symbolFromSldRule( ruleElem, geomType );
  // The else flag is not passed. For an ElseFilter element the text was set to ELSE, which the
  // constructor recognises through initFilter().
  return new Rule( symbol, scaleMinDenom, scaleMaxDenom, filterExp, label, description );
}

bool OrvRuleBasedRendererV2::Rule::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  QString filter;
  return startRender( context, fields, filter );
}

// The shorter overloads run the full one and discard the filter results they have no parameter
// for. The rules are started all the same, so stopRender() is due after each of them.
bool OrvRuleBasedRendererV2::Rule::startRender( OrvRenderContext &context, const OrvFields &fields, QString &filter )
{
  std::unique_ptr<OrvExpression::Node> tree;
  return startRender( context, fields, filter, tree );
}

bool OrvRuleBasedRendererV2::Rule::startRender( OrvRenderContext &context, const OrvFields &fields, QString &filter,
                                                std::unique_ptr<OrvExpression::Node> &tree )
{
  typedef OrvExpression E;
  // The list is emptied before the scale test, so a rule that is out of scale does not keep the
  // children of an earlier render.
  mActiveChildren.clear();
  // On false neither the symbol nor any child has been started. The parent then leaves this rule
  // out of its active children, and stopRender() does not reach it.
  if ( !isScaleOK( context.rendererScale() ) )
    return false;
  // A filter that cannot be prepared for these fields (an unknown function,
  // a missing column) fails on every feature: the rule draws nothing in
  // this render, and its part of the pre-filter must not fail the others'.
  bool filterFails = mFilterBroken;
  if ( mFilter && !mFilterBroken && !mElseRule )
  {
    // The fields must be in the context before prepare(), which checks the filter against them.
    context.expressionContext().setFields( fields );
    filterFails = !mFilter->prepare( &context.expressionContext() );
  }
  // The symbol is started even if the filter fails, because stopRender() stops it without asking
  // about the filter, and the two calls have to stay in pairs.
  if ( mSymbol )
    mSymbol->startRender( context, &fields );
  QStringList subfilters;
  std::vector<std::unique_ptr<E::Node>> subtrees;
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    QString subfilter;
    std::unique_ptr<E::Node> subtree;
    // The active state is tested first, so a child that is switched off is not started at all.
    // Text and tree are added together, which keeps the two lists in step.
    if ( rule->active() && rule->startRender( context, fields, subfilter, subtree ) )
    {
      mActiveChildren.append( rule );
      subfilters.append( subfilter );
      subtrees.push_back( std::move( subtree ) );
    }
  }
  // The features this rule (or one of its active children) may draw; nothing is left out when unsure.
  QString sf;
  std::unique_ptr<E::Node> sfTree;
  // With a symbol of its own the rule draws whatever it takes, so the children's filters must not
  // narrow the request. An else child needs the features that its siblings refuse, and one
  // unrestricted child already needs all of them.
  if ( mSymbol || mElseRules.size() > 0 || subfilters.contains( QString() ) || subfilters.contains( QStringLiteral( "TRUE" ) ) )
  {
    sf = QStringLiteral( "TRUE" );
    sfTree.reset( new E::NodeLiteral( true ) );
  }
  else if ( subfilters.isEmpty() )
  {
    // There is no symbol here and no child takes part, so the rule can draw nothing.
    sf = QStringLiteral( "FALSE" );
    sfTree.reset( new E::NodeLiteral( false ) );
  }
  else
  {
    // Each filter gets its own brackets, so that an operator inside one cannot bind to its
    // neighbour. Two children with symbols and the filters a = 1 and b = 2 give ((a = 1)) OR ((b =
    // 2)).
    sf = QStringLiteral( "(%1)" ).arg( subfilters.join( QStringLiteral( ") OR (" ) ) );
    for ( std::unique_ptr<E::Node> &subtree : subtrees )
      sfTree.reset( sfTree ? new E::NodeBinaryOperator( E::boOr, sfTree.release(), subtree.release() ) : subtree.release() );
  }
  // The text and the tree say the same, but in the tree a rule's filter
  // that fails on a feature only keeps that rule from taking it.
  if ( filterFails )
  {
    filter = QStringLiteral( "FALSE" );
    tree.reset( new E::NodeLiteral( false ) );
  }
  else if ( mFilter && !mElseRule )
  {
    // For a rule with the filter c = 3 above those two children the text becomes (c = 3) AND (((a
    // = 1)) OR ((b = 2))). If the lower part is TRUE, only (c = 3) is left.
    filter = sf == QLatin1String( "TRUE" ) ? QStringLiteral( "(%1)" ).arg( mFilterExp ) : QStringLiteral( "(%1) AND (%2)" ).arg( mFilterExp, sf );
    // The tree gets a clone, since the rule goes on using its own filter for each feature in
    // isFilterOK().
    tree.reset( new OrvRuleFilterNode( mFilter->rootNode()->clone() ) );
    if ( sf != QLatin1String( "TRUE" ) )
      tree.reset( new E::NodeBinaryOperator( E::boAnd, tree.release(), sfTree.release() ) );
  }
  else
  {
    filter = sf;
    tree = std::move( sfTree );
  }
  // True even when the filter came out as FALSE: the symbol and children have been started, and
  // the parent has to list this rule for stopRender() to reach them.
  return true;
}

QSet<int> OrvRuleBasedRendererV2::Rule::collectZLevels()
{
  QSet<int> levels;
  if ( mSymbol )
  {
    for ( int i = 0; i < mSymbol->symbolLayerCount(); i++ )
      levels.insert( mSymbol->symbolLayer( i )->renderingPass() );
  }
  // Goes through the active children, so levels below this rule are found only between
  // startRender() and stopRender().
  for ( Rule *rule : qAsConst( mActiveChildren ) )
    levels.unite( rule->collectZLevels() );
  return levels;
}

void OrvRuleBasedRendererV2::Rule::setNormZLevels( const QMap<int, int> &zLevelsToNormLevels )
{
  Q_UNUSED( zLevelsToNormLevels );
}

OrvRuleBasedRendererV2::Rule::RenderResult OrvRuleBasedRendererV2::Rule::renderFeature( FeatureToRender &featToRender, OrvRenderContext &context, RenderQueue &renderQueue )
{
  // The three results differ for the parent: Filtered means that the filter refused the feature,
  // Rendered that something was queued, and Inactive that the filter took it but nothing was
  // queued.
  if ( !isFilterOK( featToRender.feat, &context ) )
    return Filtered;
  bool rendered = false;
  if ( mSymbol && mIsActive )
  {
    // The renderer's startRender() already adds level 0; this covers a queue that was passed in
    // empty.
    if ( renderQueue.isEmpty() )
      renderQueue.append( RenderLevel( 0 ) );
    // Nothing is drawn yet. All jobs go into the one level, in the order in which features and
    // rules come.
    renderQueue[0].jobs.append( new RenderJob( featToRender, mSymbol.get() ) );
    rendered = true;
  }
  bool willRenderElse = true;
  for ( Rule *rule : qAsConst( mActiveChildren ) )
  {
    if ( rule->isElse() )
      continue;
    const RenderResult res = rule->renderFeature( featToRender, context, renderQueue );
    // Only Filtered leaves the way open for the else rules. A child that took the feature without
    // drawing it (Inactive) still counts as a match and keeps them out.
    willRenderElse &= ( res == Filtered );
    rendered |= ( res == Rendered );
  }
  if ( willRenderElse )
  {
    for ( Rule *rule : qAsConst( mElseRules ) )
    {
      // mElseRules also holds else rules that are switched off or out of scale. Only those in the
      // active list were started and may draw.
      if ( mActiveChildren.contains( rule ) )
        rendered |= rule->renderFeature( featToRender, context, renderQueue ) == Rendered;
    }
  }
  return rendered ? Rendered : Inactive;
}

void OrvRuleBasedRendererV2::Rule::stopRender( OrvRenderContext &context )
{
  // Mirrors startRender(): the own symbol and the active children were started, so just these are
  // stopped. The list is cleared last because the loop needs it.
  if ( mSymbol )
    mSymbol->stopRender( context );
  for ( Rule *rule : qAsConst( mActiveChildren ) )
    rule->stopRender( context );
  mActiveChildren.clear();
}

bool OrvRuleBasedRendererV2::Rule::willRenderFeature( OrvFeature &feat, OrvRenderContext *context )
{
  return !symbolsForFeature( feat, context ).isEmpty();
}

OrvSymbolV2List OrvRuleBasedRendererV2::Rule::symbolsForFeature( OrvFeature &feat, OrvRenderContext *context )
{
  OrvSymbolV2List lst;
  if ( !isFilterOK( feat, context ) )
    return lst;
  if ( mSymbol && mIsActive )
    lst.append( mSymbol.get() );
  bool willRenderElse = true;
  // Without a context and with no children started, as outside a render, all children are looked
  // at and the inactive ones are skipped below. With a context only the children chosen by
  // startRender() count, so before that call there are none.
  const RuleList children = mActiveChildren.isEmpty() && !context ? mChildren : mActiveChildren;
  for ( Rule *rule : children )
  {
    if ( rule->isElse() || !rule->active() )
      continue;
    const OrvSymbolV2List sub = rule->symbolsForFeature( feat, context );
    // The filter is asked again because an empty list does not show a refusal: a child without a
    // symbol can take the feature and must still keep the else rules out.
    if ( rule->isFilterOK( feat, context ) )
      willRenderElse = false;
    lst += sub;
  }
  if ( willRenderElse )
  {
    for ( Rule *rule : children )
    {
      if ( rule->isElse() && rule->active() )
        lst += rule->symbolsForFeature( feat, context );
    }
  }
  return lst;
}

QSet<QString> OrvRuleBasedRendererV2::Rule::legendKeysForFeature( OrvFeature &feat, OrvRenderContext *context )
{
  QSet<QString> keys;
  for ( Rule *rule : rulesForFeature( feat, context ) )
    keys.insert( rule->ruleKey() );
  return keys;
}

// Uses all children and not the list made by startRender(), so it also works outside a render and
// does not look at the scale. Rules without a symbol are not listed themselves, but their children
// can be.
OrvRuleBasedRendererV2::RuleList OrvRuleBasedRendererV2::Rule::rulesForFeature( OrvFeature &feat, OrvRenderContext *context )
{
  RuleList lst;
  if ( !isFilterOK( feat, context ) )
    return lst;
  if ( mSymbol )
    lst.append( this );
  bool willRenderElse = true;
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    if ( rule->isElse() || !rule->active() )
      continue;
    if ( rule->isFilterOK( feat, context ) )
      willRenderElse = false;
    lst += rule->rulesForFeature( feat, context );
  }
  if ( willRenderElse )
  {
    for ( Rule *rule : qAsConst( mChildren ) )
    {
      if ( rule->isElse() && rule->active() )
        lst += rule->rulesForFeature( feat, context );
    }
  }
  return lst;
}

// The renderer.

OrvRuleBasedRendererV2::OrvRuleBasedRendererV2( Rule *root )
  : OrvFeatureRendererV2( QStringLiteral( "RuleRenderer" ) )
  , mRootRule( root ? root : new Rule( nullptr ) )
{
}

OrvRuleBasedRendererV2::OrvRuleBasedRendererV2( OrvSymbolV2 *defaultSymbol )
  : OrvFeatureRendererV2( QStringLiteral( "RuleRenderer" ) )
  , mRootRule( new Rule( nullptr ) )
{
  // The symbol goes into a child and not into the root, which remains a plain container. The
  // legend starts below the root and would not show a symbol held there.
  mRootRule->appendChild( new Rule( defaultSymbol ) );
}

OrvRuleBasedRendererV2::~OrvRuleBasedRendererV2()
{
  // Queued jobs point to symbols owned by the rules, so the queue is emptied before the rules are
  // deleted.
  clearQueue();
  delete mRootRule;
}

void OrvRuleBasedRendererV2::clearQueue()
{
  // The jobs go before the features they were queued for. Afterwards the list is cleared too, so
  // that a second call finds nothing to delete.
  mRenderQueue.clear();
  qDeleteAll( mCurrentFeatures );
  mCurrentFeatures.clear();
}

// Several rules may take a feature; this gives only the first symbol in rule order, or null if
// there is none. The symbol still belongs to its rule.
OrvSymbolV2 *OrvRuleBasedRendererV2::symbolForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  const OrvSymbolV2List symbols = symbolsForFeature( feature, context );
  return symbols.isEmpty() ? nullptr : symbols.first();
}

bool OrvRuleBasedRendererV2::renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  Q_UNUSED( layer );
  const int flags = ( selected ? FeatIsSelected : 0 ) | ( drawVertexMarker ? FeatDrawMarkers : 0 );
  // Made on the heap because drawing waits until stopRender(). mCurrentFeatures owns the object,
  // which lives until clearQueue().
  FeatureToRender *ftr = new FeatureToRender( feature, flags );
  mCurrentFeatures.append( ftr );
  // True means that at least one job was queued, not that anything has been drawn.
  return mRootRule->renderFeature( *ftr, context, mRenderQueue ) == Rule::Rendered;
}

void OrvRuleBasedRendererV2::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  // Drops jobs and features left by an earlier render that was not stopped.
  clearQueue();
  mFilter.clear();
  std::unique_ptr<OrvExpression::Node> tree;
  mRootRule->startRender( context, fields, mFilter, tree );
  // The expression takes the tree over. If the root is out of scale, the text stays empty and
  // there is no tree; requestFilter() then works from the text.
  mFilterTree = OrvExpression( tree.release() );
  mRenderQueue.append( RenderLevel( 0 ) );
}

void OrvRuleBasedRendererV2::stopRender( OrvRenderContext &context )
{
  // The queued features: in feature order, or, with symbol levels, pass by pass.
  QList<RenderJob *> jobs;
  for ( const RenderLevel &level : qAsConst( mRenderQueue ) )
    jobs += level.jobs;
  if ( mUsingSymbolLevels )
  {
    // Maps each rendering pass to pairs of a job and a symbol layer index. QMap iterates in
    // ascending order, so with layers in passes 0 and 1 the pass 0 layers of all features are
    // drawn before any layer of pass 1.
    QMap<int, QList<QPair<RenderJob *, int>>> passes;
    for ( RenderJob *job : jobs )
    {
      for ( int i = 0; i < job->symbol->symbolLayerCount(); ++i )
        passes[job->symbol->symbolLayer( i )->renderingPass()].append( qMakePair( job, i ) );
    }
    for ( auto it = passes.constBegin(); it != passes.constEnd() && !context.renderingStopped(); ++it )
    {
      for ( const auto &item : it.value() )
      {
        // Leaves only the inner loop; the same test in the outer loop's condition then ends the
        // drawing.
        if ( context.renderingStopped() )
          break;
        FeatureToRender &ftr = item.first->ftr;
        renderFeatureWithSymbol( ftr.feat, item.first->symbol, context, item.second, ftr.flags & FeatIsSelected, ftr.flags & FeatDrawMarkers );
      }
    }
  }
  else
  {
    for ( RenderJob *job : jobs )
    {
      if ( context.renderingStopped() )
        break;
      FeatureToRender &ftr = job->ftr;
      // Passes -1 where the other branch gives a layer index, as symbols are not split into layers
      // here.
      renderFeatureWithSymbol( ftr.feat, job->symbol, context, -1, ftr.flags & FeatIsSelected, ftr.flags & FeatDrawMarkers );
    }
  }
  // The symbols have to stay started until the last job is drawn, so this comes after the loops. A
  // cancelled render gets here as well, since the loops only break off, and is cleaned up in the
  // same way.
  mRootRule->stopRender( context );
  clearQueue();
}

QString OrvRuleBasedRendererV2::filter( const OrvFields & )
{
  // An empty string stands for no restriction. The text is built by startRender(), so it belongs
  // to the latest render and is empty before the first.
  return mFilter == QLatin1String( "TRUE" ) ? QString() : mFilter;
}

OrvExpression OrvRuleBasedRendererV2::requestFilter( const OrvFields &fields )
{
  // The text stands for the tree, unless a subclass gives a filter of its own.
  const QString text = filter( fields );
  // The qualified call bypasses a subclass's override, so a difference shows that the subclass
  // supplies its own text, which then wins over the tree.
  if ( text != OrvRuleBasedRendererV2::filter( fields ) || !mFilterTree.rootNode() )
    return requestFilterFromText( text );
  const OrvExpression::Node *root = mFilterTree.rootNode();
  // A tree that is just the literal true restricts nothing and becomes an empty expression, as
  // filter() turns TRUE into an empty string.
  if ( root->nodeType() == OrvExpression::ntLiteral && static_cast<const OrvExpression::NodeLiteral *>( root )->value() == QVariant( true ) )
    return OrvExpression();
  return mFilterTree;
}

QStringList OrvRuleBasedRendererV2::usedAttributes()
{
  QSet<QString> attrs = mRootRule->usedAttributes();
  attrs.remove( QString() );
  return QStringList( attrs.values() );
}

bool OrvRuleBasedRendererV2::filterNeedsGeometry() const
{
  return mRootRule->needsGeometry();
}

OrvRuleBasedRendererV2 *OrvRuleBasedRendererV2::clone() const
{
  // The rules are copied with their symbols, so the two renderers can be changed and deleted
  // independently. Settings kept outside the rule tree come over through copyRendererData().
  OrvRuleBasedRendererV2 *r = new OrvRuleBasedRendererV2( mRootRule->clone() );
  copyRendererData( r );
  return r;
}

void OrvRuleBasedRendererV2::toSld( QDomDocument &doc, QDomElement &element ) const
{
  toSld( doc, element, OrvStringMap() );
}

void OrvRuleBasedRendererV2::toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const
{
  mRootRule->toSld( doc, element, props );
}

OrvFeatureRendererV2 *OrvRuleBasedRendererV2::createFromSld( QDomElement &element, Orvo::GeometryType geomType )
{
  // The root is made only when the first usable rule turns up, so an element without any rule
  // returns null and leaves nothing to delete.
  Rule *root = nullptr;
  for ( QDomElement ruleElem = element.firstChildElement(); !ruleElem.isNull(); ruleElem = ruleElem.nextSiblingElement() )
  {
    if ( ruleElem.tagName().section( ':', -1 ) != QLatin1String( "Rule" ) )
      continue;
    Rule *child = Rule::createFromSld( ruleElem, geomType );
    if ( !child )
      continue;
    if ( !root )
      root = new Rule( nullptr );
    root->appendChild( child );
  }
  if ( !root )
    return nullptr;
  return new OrvRuleBasedRendererV2( root );
}

OrvSymbolV2List OrvRuleBasedRendererV2::symbols( OrvRenderContext &context )
{
  return mRootRule->symbols( context );
}

QDomElement OrvRuleBasedRendererV2::save( QDomDocument &doc )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, rendererElem );
  OrvSymbolV2Map symbols;
  // The rules are saved first because this fills the symbol map. saveSymbols() then writes the
  // symbols under the indices that the rules refer to.
  QDomElement rulesElem = mRootRule->save( doc, symbols );
  // The root is written like any other rule and only renamed, so create() can find it by this name
  // and read it with the same Rule::create().
  rulesElem.setTagName( QStringLiteral( "rules" ) );
  rendererElem.appendChild( rulesElem );
  rendererElem.appendChild( OrvSymbolLayerV2Utils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc ) );
  return rendererElem;
}

OrvFeatureRendererV2 *OrvRuleBasedRendererV2::create( QDomElement &element )
{
  // Both the symbols and the rules element are required; null is returned before anything has been
  // loaded.
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  QDomElement rulesElem = element.firstChildElement( QStringLiteral( "rules" ) );
  if ( rulesElem.isNull() )
    return nullptr;
  OrvSymbolV2Map symbolMap = OrvSymbolLayerV2Utils::loadSymbols( symbolsElem );
  Rule *root = Rule::create( rulesElem, symbolMap );
  // Has to follow Rule::create(), which takes the symbols it uses out of the map. What is left
  // belongs to no rule and is freed here.
  OrvSymbolLayerV2Utils::clearSymbolMap( symbolMap );
  return new OrvRuleBasedRendererV2( root );
}

OrvLegendSymbologyList OrvRuleBasedRendererV2::legendSymbologyItems( QSize iconSize )
{
  return OrvFeatureRendererV2::legendSymbologyItems( iconSize );
}

bool OrvRuleBasedRendererV2::legendSymbolItemChecked( const QString &key )
{
  Rule *rule = mRootRule->findRuleByKey( key );
  // A key that no rule has counts as checked.
  return rule ? rule->active() : true;
}

void OrvRuleBasedRendererV2::checkLegendSymbolItem( const QString &key, bool state )
{
  if ( Rule *rule = mRootRule->findRuleByKey( key ) )
    rule->setActive( state );
}

void OrvRuleBasedRendererV2::setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol )
{
  // The symbol is taken over in either case: the rule found keeps it, and without a match it is
  // deleted here, so the caller must not use it as its own afterwards.
  if ( Rule *rule = mRootRule->findRuleByKey( key ) )
    rule->setSymbol( symbol );
  else
    delete symbol;
}

OrvLegendSymbolListV2 OrvRuleBasedRendererV2::legendSymbolItemsV2() const
{
  return mRootRule->legendSymbolItemsV2();
}

QString OrvRuleBasedRendererV2::dump() const
{
  return QStringLiteral( "RULE-BASED:\n" ) + mRootRule->dump();
}

bool OrvRuleBasedRendererV2::willRenderFeature( OrvFeature &feat, OrvRenderContext &context )
{
  return mRootRule->willRenderFeature( feat, &context );
}

OrvSymbolV2List OrvRuleBasedRendererV2::symbolsForFeature( OrvFeature &feat, OrvRenderContext &context )
{
  return mRootRule->symbolsForFeature( feat, &context );
}

OrvSymbolV2List OrvRuleBasedRendererV2::originalSymbolsForFeature( OrvFeature &feat, OrvRenderContext &context )
{
  // The same answer as symbolsForFeature(), because this renderer draws with the rules' own
  // symbols and makes no copies for single features.
  return mRootRule->symbolsForFeature( feat, &context );
}

QSet<QString> OrvRuleBasedRendererV2::legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mRootRule->legendKeysForFeature( feature, &context );
}

void OrvRuleBasedRendererV2::refineRuleCategories( Rule *initialRule, OrvCategorizedSymbolRendererV2 *r )
{
  if ( !initialRule || !r )
    return;
  const QString attr = r->classAttribute();
  OrvExpression testExpr( attr );
  // The class attribute may be a column name or an expression. The name population parses too, but
  // refers to a column of exactly that name and so counts as a column; a * 2 refers only to a and
  // is put in brackets. Text that does not parse, such as a name with a space, is quoted as a
  // column.
  const bool isExpression = !testExpr.hasParserError() && !testExpr.referencedColumns().contains( attr );
  const QString column = isExpression ? QStringLiteral( "(%1)" ).arg( attr ) : OrvExpression::quotedColumnRef( attr );
  for ( const OrvRendererCategoryV2 &cat : r->categories() )
  {
    QString value;
    // Whole and floating-point numbers go in bare and everything else as quoted text, so the value
    // 5 is compared as = 5 and road as = 'road'.
    if ( cat.value().type() == QVariant::Int || cat.value().type() == QVariant::Double || cat.value().type() == QVariant::LongLong )
      value = cat.value().toString();
    else
      value = OrvExpression::quotedString( cat.value().toString() );
    const QString filter = QStringLiteral( "%1 = %2" ).arg( column, value );
    // The symbol is cloned because the categorized renderer keeps and deletes its own.
    initialRule->appendChild( new Rule( cat.symbol() ? cat.symbol()->clone() : nullptr, 0, 0, filter, cat.label() ) );
  }
}

void OrvRuleBasedRendererV2::refineRuleRanges( Rule *initialRule, OrvGraduatedSymbolRendererV2 *r )
{
  if ( !initialRule || !r )
    return;
  const QString attr = r->classAttribute();
  OrvExpression testExpr( attr );
  const bool isExpression = !testExpr.hasParserError() && !testExpr.referencedColumns().contains( attr );
  const QString column = isExpression ? QStringLiteral( "(%1)" ).arg( attr ) : OrvExpression::quotedColumnRef( attr );
  bool first = true;
  for ( const OrvRendererRangeV2 &rng : r->ranges() )
  {
    // Only the first class includes its lower value. For the classes 0 to 10 and 10 to 20 the
    // filters are >= 0.0000 AND <= 10.0000 and then > 10.0000 AND <= 20.0000, so the value 10
    // matches just the first rule.
    const QString filter = QStringLiteral( "%1 %2 %3 AND %1 <= %4" )
                           .arg( column, first ? QStringLiteral( ">=" ) : QStringLiteral( ">" ),
                                 QString::number( rng.lowerValue(), 'f', 4 ), QString::number( rng.upperValue(), 'f', 4 ) );
    first = false;
    initialRule->appendChild( new Rule( rng.symbol() ? rng.symbol()->clone() : nullptr, 0, 0, filter, rng.label() ) );
  }
}

void OrvRuleBasedRendererV2::refineRuleScales( Rule *initialRule, QList<int> scales )
{
  if ( !initialRule )
    return;
  // Sorting lets each scale end one child and begin the next. For a rule with minimum 1000, no
  // maximum and the scales 5000, 500 and 2000 the children are 1000 to 2000, 2000 to 5000 and 5000
  // to 0, where 0 means unlimited. The 500 is skipped because it lies below the minimum.
  std::sort( scales.begin(), scales.end() );
  int oldScale = initialRule->scaleMinDenom();
  const int maxDenom = initialRule->scaleMaxDenom();
  OrvSymbolV2 *symbol = initialRule->symbol();
  for ( int scale : qAsConst( scales ) )
  {
    if ( initialRule->scaleMinDenom() >= scale )
      continue;
    // Later scales are larger still, so the loop can end at the first one that reaches the
    // maximum. The child added after the loop covers the rest.
    if ( maxDenom != 0 && maxDenom <= scale )
      break;
    initialRule->appendChild( new Rule( symbol ? symbol->clone() : nullptr, oldScale, scale, QString(), QStringLiteral( "%1 - %2" ).arg( oldScale ).arg( scale ) ) );
    oldScale = scale;
  }
  initialRule->appendChild( new Rule( symbol ? symbol->clone() : nullptr, oldScale, maxDenom, QString(), QStringLiteral( "%1 - %2" ).arg( oldScale ).arg( maxDenom ) ) );
}

// Returns a new renderer that the caller owns, or null for a null argument and for types not
// handled below. The given renderer is left as it is.
OrvRuleBasedRendererV2 *OrvRuleBasedRendererV2::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  OrvRuleBasedRendererV2 *r = nullptr;
  // The type name alone decides which class the pointer is cast to, so a renderer has to report
  // the name that fits its class.
  if ( renderer->type() == QLatin1String( "RuleRenderer" ) )
    r = static_cast<const OrvRuleBasedRendererV2 *>( renderer )->clone();
  else if ( renderer->type() == QLatin1String( "singleSymbol" ) )
  {
    const OrvSingleSymbolRendererV2 *single = static_cast<const OrvSingleSymbolRendererV2 *>( renderer );
    r = new OrvRuleBasedRendererV2( single->symbol() ? single->symbol()->clone() : nullptr );
  }
  else if ( renderer->type() == QLatin1String( "categorizedSymbol" ) )
  {
    Rule *root = new Rule( nullptr );
    // The cast is needed because the function takes a non-const pointer; it only asks for the
    // class attribute and the categories.
    refineRuleCategories( root, const_cast<OrvCategorizedSymbolRendererV2 *>( static_cast<const OrvCategorizedSymbolRendererV2 *>( renderer ) ) );
    r = new OrvRuleBasedRendererV2( root );
  }
  else if ( renderer->type() == QLatin1String( "graduatedSymbol" ) )
  {
    Rule *root = new Rule( nullptr );
    refineRuleRanges( root, const_cast<OrvGraduatedSymbolRendererV2 *>( static_cast<const OrvGraduatedSymbolRendererV2 *>( renderer ) ) );
    r = new OrvRuleBasedRendererV2( root );
  }
  if ( r )
    copyRendererData( renderer, r );
  return r;
}

void OrvRuleBasedRendererV2::convertToDataDefinedSymbology( OrvSymbolV2 *symbol, const QString &sizeScaleField, const QString &rotationField )
{
  if ( !symbol )
    return;
  // Rotation is converted for any symbol type, but the size scale only for markers: the scale
  // method belongs to the marker class, and the cast below is valid only after that type check.
  if ( !rotationField.isEmpty() )
    convertSymbolRotation( symbol, rotationField );
  if ( !sizeScaleField.isEmpty() && symbol->type() == OrvSymbolV2::Marker )
    convertSymbolSizeScale( symbol, static_cast<OrvMarkerSymbolV2 *>( symbol )->scaleMethod(), sizeScaleField );
}
