#ifndef ORVRULEBASEDRENDERERV2_H
#define ORVRULEBASEDRENDERERV2_H

#include <memory>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "rendering/orvrendercontext.h"

class OrvCategorizedSymbolRendererV2;
class OrvExpression;
class OrvGraduatedSymbolRendererV2;

/**
 * Draws features by a tree of rules. A rule has a filter expression, a
 * scale range, a symbol and child rules; a feature that passes a rule's
 * filter (within its scale range) is drawn with the rule's symbol and then
 * offered to its children. An else rule takes the features that none of
 * its siblings took. A feature may be drawn by several rules.
 */
class ORVO_CORE_EXPORT OrvRuleBasedRendererV2 : public OrvFeatureRendererV2
{
  public:
    enum FeatureFlags
    {
      FeatIsSelected = 1,
      FeatDrawMarkers = 2
    };

    //! A feature queued for drawing, with its flags.
    struct FeatureToRender
    {
      FeatureToRender( OrvFeature &_f, int _flags )
        : feat( _f )
        , flags( _flags )
      {}
      OrvFeature feat;
      int flags;
    };

    //! One symbol to draw one queued feature with (neither is owned).
    struct RenderJob
    {
      RenderJob( FeatureToRender &_ftr, OrvSymbolV2 *_s )
        : ftr( _ftr )
        , symbol( _s )
      {}
      FeatureToRender &ftr;
      OrvSymbolV2 *symbol;
    };

    //! The jobs of one symbol level (owned: deleted with the level).
    struct RenderLevel
    {
      explicit RenderLevel( int z )
        : zIndex( z )
      {}
      ~RenderLevel()
      {
        const QList<RenderJob *> copy = jobs;
        for ( RenderJob *j : copy )
          delete j;
      }
      //! A copy with a job of its own for every job (null entries skipped).
      RenderLevel( const RenderLevel &rh )
        : zIndex( rh.zIndex )
      {
        for ( RenderJob *job : rh.jobs )
        {
          if ( job )
            jobs << new RenderJob( *job );
        }
      }
      RenderLevel &operator=( const RenderLevel &rh ) = delete;

      int zIndex;
      QList<RenderJob *> jobs;
    };

    typedef QList<RenderLevel> RenderQueue;

    class Rule;
    typedef QList<Rule *> RuleList;

    class ORVO_CORE_EXPORT Rule
    {
      public:
        enum RenderResult
        {
          Filtered = 0,
          Inactive,
          Rendered
        };

        //! Takes \a symbol over (null for none).
        Rule( OrvSymbolV2 *symbol, int scaleMinDenom = 0, int scaleMaxDenom = 0, const QString &filterExp = QString(),
              const QString &label = QString(), const QString &description = QString(), bool elseRule = false );
        //! Virtual: a rule made by a binding is of a subclass, and a parent deletes its children as rules.
        virtual ~Rule();

        QString dump( int indent = 0 ) const;
        QSet<QString> usedAttributes() const;
        bool needsGeometry() const;
        OrvSymbolV2List symbols( const OrvRenderContext &context = OrvRenderContext() ) const;
        OrvLegendSymbolListV2 legendSymbolItemsV2( int currentLevel = -1 ) const;
        //! Whether the feature passes the filter (always for an else rule or a rule without filter).
        bool isFilterOK( OrvFeature &f, OrvRenderContext *context = nullptr ) const;
        //! Whether the rule applies at the scale denominator (0: any scale).
        bool isScaleOK( double scale ) const;

        OrvSymbolV2 *symbol() { return mSymbol.get(); }
        QString label() const { return mLabel; }
        bool dependsOnScale() const { return mScaleMinDenom != 0 || mScaleMaxDenom != 0; }
        int scaleMinDenom() const { return mScaleMinDenom; }
        int scaleMaxDenom() const { return mScaleMaxDenom; }
        OrvExpression *filter() const { return mFilter.get(); }
        QString filterExpression() const { return mFilterExp; }
        QString description() const { return mDescription; }
        bool active() const { return mIsActive; }
        //! The active flag, as active() (the older name).
        bool checkState() const { return mIsActive; }
        QString ruleKey() const { return mRuleKey; }
        void setRuleKey( const QString &key ) { mRuleKey = key; }
        //! Takes \a sym over; the symbol held before is deleted.
        void setSymbol( OrvSymbolV2 *sym );
        void setLabel( const QString &label ) { mLabel = label; }
        void setScaleMinDenom( int scaleMinDenom ) { mScaleMinDenom = scaleMinDenom; }
        void setScaleMaxDenom( int scaleMaxDenom ) { mScaleMaxDenom = scaleMaxDenom; }
        //! A filter that does not parse makes the rule take no feature.
        void setFilterExpression( const QString &filterExp );
        void setDescription( const QString &description ) { mDescription = description; }
        void setActive( bool state ) { mIsActive = state; }
        //! Sets the active flag, as setActive() (the older name).
        void setCheckState( bool state ) { mIsActive = state; }

        //! A deep copy: the same keys, copies of the symbol and of the children.
        Rule *clone() const;

        void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const;
        static Rule *createFromSld( QDomElement &ruleElem, Orvo::GeometryType geomType );
        QDomElement save( QDomDocument &doc, OrvSymbolV2Map &symbolMap ) const;
        //! A rule read from a "rule" element; takes the symbols it uses out of \a symbolMap.
        static Rule *create( QDomElement &ruleElem, OrvSymbolV2Map &symbolMap );

        //! Prepares the rule and its active children for a render (see below; the filter is not kept).
        bool startRender( OrvRenderContext &context, const OrvFields &fields );
        //! Prepares the rule and its active children; \a filter is given the features they may draw.
        bool startRender( OrvRenderContext &context, const OrvFields &fields, QString &filter );
        /**
         * As above; \a tree is also given the filter, as a parsed tree in
         * which a rule's filter that fails to evaluate on a feature keeps
         * only that rule from taking the feature (see OrvRuleFilterNode).
         */
        bool startRender( OrvRenderContext &context, const OrvFields &fields, QString &filter, std::unique_ptr<OrvExpression::Node> &tree );
        QSet<int> collectZLevels();
        void setNormZLevels( const QMap<int, int> &zLevelsToNormLevels );
        RenderResult renderFeature( FeatureToRender &featToRender, OrvRenderContext &context, RenderQueue &renderQueue );
        void stopRender( OrvRenderContext &context );

        bool willRenderFeature( OrvFeature &feat, OrvRenderContext *context = nullptr );
        OrvSymbolV2List symbolsForFeature( OrvFeature &feat, OrvRenderContext *context = nullptr );
        QSet<QString> legendKeysForFeature( OrvFeature &feat, OrvRenderContext *context = nullptr );
        RuleList rulesForFeature( OrvFeature &feat, OrvRenderContext *context = nullptr );

        RuleList &children() { return mChildren; }
        //! Every rule below this one, depth first, each before its own descendants.
        RuleList descendants() const;
        Rule *parent() { return mParent; }
        //! Takes \a rule over (a null rule, or one that has a parent, is refused).
        void appendChild( Rule *rule );
        void insertChild( int i, Rule *rule );
        //! Removes and deletes the child.
        void removeChild( Rule *rule );
        void removeChildAt( int i );
        //! Removes the child and gives it to the caller (null when it is no child).
        Rule *takeChild( Rule *rule );
        Rule *takeChildAt( int i );
        Rule *findRuleByKey( const QString &key );
        void updateElseRules();
        void setIsElse( bool iselse );
        bool isElse() const { return mElseRule; }

      protected:
        void initFilter();

        Rule *mParent = nullptr;
        std::unique_ptr<OrvSymbolV2> mSymbol;
        int mScaleMinDenom;
        int mScaleMaxDenom;
        QString mFilterExp;
        QString mLabel;
        QString mDescription;
        bool mElseRule;
        RuleList mChildren;
        RuleList mElseRules;
        bool mIsActive = true;
        QString mRuleKey;
        std::unique_ptr<OrvExpression> mFilter;
        bool mFilterBroken = false;
        RuleList mActiveChildren;

      private:
        //! The filter an else rule stands for: none of its active siblings takes the feature (empty: every feature).
        QString elseCondition() const;
        Rule( const Rule & ) = delete;
        Rule &operator=( const Rule & ) = delete;
    };

    static OrvFeatureRendererV2 *create( QDomElement &element );

    //! Takes \a root over; a null root becomes an empty root rule.
    explicit OrvRuleBasedRendererV2( Rule *root );
    //! A root rule with one child drawing every feature with \a defaultSymbol (taken over).
    explicit OrvRuleBasedRendererV2( OrvSymbolV2 *defaultSymbol );
    ~OrvRuleBasedRendererV2() override;

    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    QString filter( const OrvFields &fields = OrvFields() ) override;
    OrvExpression requestFilter( const OrvFields &fields ) override;
    QStringList usedAttributes() override;
    bool filterNeedsGeometry() const override;
    OrvRuleBasedRendererV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element ) const override;
    void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const override;
    static OrvFeatureRendererV2 *createFromSld( QDomElement &element, Orvo::GeometryType geomType );
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;
    QDomElement save( QDomDocument &doc ) override;
    OrvLegendSymbologyList legendSymbologyItems( QSize iconSize ) override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol ) override;
    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;
    QString dump() const override;
    bool willRenderFeature( OrvFeature &feat, OrvRenderContext &context ) override;
    OrvSymbolV2List symbolsForFeature( OrvFeature &feat, OrvRenderContext &context ) override;
    OrvSymbolV2List originalSymbolsForFeature( OrvFeature &feat, OrvRenderContext &context ) override;
    QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    int capabilities() override { return MoreSymbolsPerFeature | Filter | ScaleDependent; }

    Rule *rootRule() { return mRootRule; }

    //! Gives \a initialRule a child rule for each category of \a r.
    static void refineRuleCategories( Rule *initialRule, OrvCategorizedSymbolRendererV2 *r );
    //! Gives \a initialRule a child rule for each range of \a r.
    static void refineRuleRanges( Rule *initialRule, OrvGraduatedSymbolRendererV2 *r );
    //! Gives \a initialRule a child rule for each scale interval between the scale denominators.
    static void refineRuleScales( Rule *initialRule, QList<int> scales );
    static OrvRuleBasedRendererV2 *convertFromRenderer( const OrvFeatureRendererV2 *renderer );
    static void convertToDataDefinedSymbology( OrvSymbolV2 *symbol, const QString &sizeScaleField, const QString &rotationField = QString() );

  protected:
    Rule *mRootRule;
    RenderQueue mRenderQueue;
    QList<FeatureToRender *> mCurrentFeatures;
    QString mFilter;
    //! The filter of the render started last as a tree (see Rule::startRender()); mFilter is its text.
    OrvExpression mFilterTree;

  private:
    void clearQueue();
};

#endif
