#ifndef ORVVISIBILITYPRESETCOLLECTION_H
#define ORVVISIBILITYPRESETCOLLECTION_H

#include <QDomDocument>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvLayerTreeGroup;
class OrvMapLayer;

/**
 * Named visibility presets of a project: which layers are visible, which
 * legend nodes of each layer are checked and which style each layer shows.
 * A layer removed from the layer registry leaves every preset; a style
 * renamed in a layer's style manager is renamed in the presets.
 *
 * In a project document the presets are a "visibility-presets" element
 * under the root.
 */
class ORVO_CORE_EXPORT OrvVisibilityPresetCollection : public QObject
{
    Q_OBJECT

  public:
    class PresetRecord
    {
      public:
        //! Equal when the same set of ids is visible (order and repeats do not matter) and the maps are equal.
        bool operator==( const PresetRecord &other ) const
        {
          return QSet<QString>( mVisibleLayerIDs.begin(), mVisibleLayerIDs.end() ) == QSet<QString>( other.mVisibleLayerIDs.begin(), other.mVisibleLayerIDs.end() )
                 && mPerLayerCheckedLegendSymbols == other.mPerLayerCheckedLegendSymbols
                 && mPerLayerCurrentStyle == other.mPerLayerCurrentStyle;
        }
        bool operator!=( const PresetRecord &other ) const { return !( *this == other ); }

        QStringList mVisibleLayerIDs;
        //! Per layer id, the keys of its checked legend nodes (layers missing here have all checked).
        QMap<QString, QSet<QString>> mPerLayerCheckedLegendSymbols;
        QMap<QString, QString> mPerLayerCurrentStyle;
    };

    OrvVisibilityPresetCollection();

    //! Adds to \a rec the checked layers under \a parent with the style each shows.
    static void addVisibleLayersToPreset( OrvLayerTreeGroup *parent, PresetRecord &rec );

    bool hasPreset( const QString &name ) const { return mPresets.contains( name ); }
    //! Adds \a state as the preset \a name, replacing one of that name.
    void insert( const QString &name, const PresetRecord &state );
    //! Replaces the preset \a name; nothing happens when there is none.
    void update( const QString &name, const PresetRecord &state );
    void removePreset( const QString &name );
    void clear();
    QStringList presets() const { return mPresets.keys(); }
    PresetRecord presetState( const QString &name ) const { return mPresets.value( name ); }
    QStringList presetVisibleLayers( const QString &name ) const;
    QMap<QString, QString> presetStyleOverrides( const QString &name ) const;

    /**
     * Shows the style the preset \a name keeps for \a layerID, when the
     * layer has it, then checks the layer's checkable legend nodes that the
     * preset keeps as checked and unchecks the others (a layer the preset
     * keeps no nodes for gets all of them checked).
     */
    void applyPresetCheckedLegendNodesToLayer( const QString &name, const QString &layerID );

    //! Reads the presets of a project document; those already here are dropped.
    void readXML( const QDomDocument &doc );
    //! Writes a "visibility-presets" element under the root of a project document.
    void writeXML( QDomDocument &doc );

  signals:
    void presetsChanged();

  protected slots:
    //! Drops the removed layers from every preset.
    void registryLayersRemoved( const QStringList &layerIDs );
    //! A style of the sender's layer was renamed.
    void layerStyleRenamed( const QString &oldName, const QString &newName );
    //! Follows the style managers of the layers the presets name.
    void reconnectToLayersStyleManager();

  private:
    QMap<QString, PresetRecord> mPresets;
};

#endif
