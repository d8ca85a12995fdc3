// A colour list: each entry a swatch and the colour's name. Delivers TColor
// values; system colours as negative values.
#pragma once

#include <QComboBox>
#include <QString>

#include <utility>
#include <vector>

#include "platform/Graphics.h"

namespace trosk {

class TJvColorComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TJvColorComboBox(QWidget* Parent = nullptr);

    // The 45 colours in list order: 20 fixed ones, then the 25 system colours.
    static const std::vector<std::pair<TColor, QString>>& Entries();

    TColor ColorValue() const;
    // Selects the entry of this colour; a colour not in the list is ignored.
    void SetColorValue(TColor Color);

    // Redraws the swatches, for instance after the system colours changed.
    void UpdateSwatches();

    // Where the closed box draws the selected colour's swatch and name: the
    // field left of the arrow, with narrow margins so that the names fit.
    QRect SwatchRect() const;
    QRect TextRect() const;

signals:
    // The selection changed (by the user or by SetColorValue).
    void Changed();

protected:
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    void UpdateToolTip();
};

}  // namespace trosk
