#include "Design/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>

namespace vorlen {

namespace {

// A glyph drawn in a box `aspect` wide and 1 high: stroked lines and filled shapes.
struct SymbolGlyph {
    double aspect = 1;
    std::function<void(QPainterPath& stroked, QPainterPath& filled)> build;
};

void symbolPolyline(QPainterPath& path, std::initializer_list<QPointF> points)
{
    bool first = true;
    for (const QPointF& point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
}

void symbolMagnifier(QPainterPath& stroked, bool plus)
{
    stroked.addEllipse(QRectF(0.08, 0.08, 0.62, 0.62));
    symbolPolyline(stroked, {{0.62, 0.62}, {0.92, 0.92}});
    symbolPolyline(stroked, {{0.24, 0.39}, {0.54, 0.39}});
    if (plus) {
        symbolPolyline(stroked, {{0.39, 0.24}, {0.39, 0.54}});
    }
}

void symbolArrowHead(QPainterPath& stroked, QPointF tip, QPointF direction)
{
    const double length = 0.22;
    const QPointF back(-direction.x() * length, -direction.y() * length);
    const QPointF side(-direction.y() * length * 0.8, direction.x() * length * 0.8);
    symbolPolyline(stroked, {tip + back + side, tip, tip + back - side});
}

void symbolArrow(QPainterPath& stroked, QPointF from, QPointF to)
{
    symbolPolyline(stroked, {from, to});
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    symbolArrowHead(stroked, to, QPointF(delta.x() / length, delta.y() / length));
}

const std::map<QString, SymbolGlyph>& symbolGlyphs()
{
    static const std::map<QString, SymbolGlyph> glyphs = [] {
        std::map<QString, SymbolGlyph> table;
        const auto line = [](std::initializer_list<QPointF> points) {
            return [points = std::vector<QPointF>(points)](QPainterPath& stroked, QPainterPath&) {
                for (size_t i = 0; i < points.size(); ++i) {
                    i == 0 ? stroked.moveTo(points[i]) : stroked.lineTo(points[i]);
                }
            };
        };
        table[QStringLiteral("chevron.down")] = {1.0, line({{0.1, 0.3}, {0.5, 0.7}, {0.9, 0.3}})};
        table[QStringLiteral("chevron.up")] = {1.0, line({{0.1, 0.7}, {0.5, 0.3}, {0.9, 0.7}})};
        table[QStringLiteral("chevron.right")] = {0.6, line({{0.15, 0.1}, {0.45, 0.5}, {0.15, 0.9}})};
        table[QStringLiteral("chevron.left")] = {0.6, line({{0.45, 0.1}, {0.15, 0.5}, {0.45, 0.9}})};
        table[QStringLiteral("chevron.up.chevron.down")] = {
            0.7, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(stroked, {{0.1, 0.38}, {0.35, 0.08}, {0.6, 0.38}});
                symbolPolyline(stroked, {{0.1, 0.62}, {0.35, 0.92}, {0.6, 0.62}});
            }};
        table[QStringLiteral("checkmark")] = {1.0, line({{0.1, 0.55}, {0.38, 0.82}, {0.9, 0.18}})};
        table[QStringLiteral("plus")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                             symbolPolyline(stroked, {{0.5, 0.1}, {0.5, 0.9}});
                                             symbolPolyline(stroked, {{0.1, 0.5}, {0.9, 0.5}});
                                         }};
        table[QStringLiteral("minus")] = {1.0, line({{0.1, 0.5}, {0.9, 0.5}})};
        table[QStringLiteral("xmark")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                              symbolPolyline(stroked, {{0.15, 0.15}, {0.85, 0.85}});
                                              symbolPolyline(stroked, {{0.85, 0.15}, {0.15, 0.85}});
                                          }};
        table[QStringLiteral("arrow.counterclockwise")] = {
            1.0, [](QPainterPath& stroked, QPainterPath& filled) {
                stroked.arcMoveTo(QRectF(0.12, 0.12, 0.76, 0.76), 150);
                stroked.arcTo(QRectF(0.12, 0.12, 0.76, 0.76), 150, -280);
                symbolPolyline(filled, {{0.02, 0.22}, {0.34, 0.3}, {0.1, 0.52}});
                filled.closeSubpath();
            }};
        table[QStringLiteral("play.fill")] = {1.0, [](QPainterPath&, QPainterPath& filled) {
                                                  symbolPolyline(filled, {{0.2, 0.08}, {0.9, 0.5}, {0.2, 0.92}});
                                                  filled.closeSubpath();
                                              }};
        table[QStringLiteral("pause.fill")] = {1.0, [](QPainterPath&, QPainterPath& filled) {
                                                   filled.addRoundedRect(QRectF(0.18, 0.1, 0.22, 0.8), 0.05, 0.05);
                                                   filled.addRoundedRect(QRectF(0.6, 0.1, 0.22, 0.8), 0.05, 0.05);
                                               }};
        table[QStringLiteral("stop.fill")] = {1.0, [](QPainterPath&, QPainterPath& filled) {
                                                  filled.addRoundedRect(QRectF(0.12, 0.12, 0.76, 0.76), 0.12, 0.12);
                                              }};
        table[QStringLiteral("circle")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) { stroked.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84)); }};
        table[QStringLiteral("circle.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& filled) { filled.addEllipse(QRectF(0.05, 0.05, 0.9, 0.9)); }};
        table[QStringLiteral("checkmark.circle.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& filled) {
                QPainterPath disc;
                disc.addEllipse(QRectF(0.04, 0.04, 0.92, 0.92));
                QPainterPath tick;
                symbolPolyline(tick, {{0.28, 0.52}, {0.44, 0.68}, {0.72, 0.34}});
                QPainterPathStroker pen;
                pen.setWidth(0.11);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                filled.addPath(disc.subtracted(pen.createStroke(tick)));
            }};
        table[QStringLiteral("exclamationmark.triangle.fill")] = {1.1, [](QPainterPath&, QPainterPath& filled) {
                                                                      QPainterPath triangle;
                                                                      triangle.moveTo(0.5, 0.05);
                                                                      triangle.lineTo(0.97, 0.92);
                                                                      triangle.lineTo(0.03, 0.92);
                                                                      triangle.closeSubpath();
                                                                      QPainterPath mark;
                                                                      mark.addRoundedRect(
                                                                          QRectF(0.445, 0.32, 0.11, 0.33), 0.05, 0.05);
                                                                      mark.addEllipse(QRectF(0.44, 0.71, 0.12, 0.12));
                                                                      filled.addPath(triangle.subtracted(mark));
                                                                  }};
        table[QStringLiteral("record.circle")] = {1.0, [](QPainterPath& stroked, QPainterPath& filled) {
                                                      stroked.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
                                                      filled.addEllipse(QRectF(0.28, 0.28, 0.44, 0.44));
                                                  }};
        table[QStringLiteral("square")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                               stroked.addRoundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.14, 0.14);
                                           }};
        table[QStringLiteral("magnifyingglass")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                                        stroked.addEllipse(QRectF(0.08, 0.08, 0.58, 0.58));
                                                        symbolPolyline(stroked, {{0.58, 0.58}, {0.92, 0.92}});
                                                    }};
        table[QStringLiteral("ellipsis")] = {1.0, [](QPainterPath&, QPainterPath& filled) {
                                                 for (const double x : {0.1, 0.4, 0.7}) {
                                                     filled.addEllipse(QRectF(x, 0.4, 0.2, 0.2));
                                                 }
                                             }};
        table[QStringLiteral("trash")] = {
            0.9, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(stroked, {{0.05, 0.2}, {0.85, 0.2}});
                symbolPolyline(stroked, {{0.32, 0.2}, {0.32, 0.06}, {0.58, 0.06}, {0.58, 0.2}});
                symbolPolyline(stroked, {{0.15, 0.2}, {0.2, 0.94}, {0.7, 0.94}, {0.75, 0.2}});
            }};
        table[QStringLiteral("scissors")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                                 stroked.addEllipse(QRectF(0.06, 0.62, 0.3, 0.3));
                                                 stroked.addEllipse(QRectF(0.64, 0.62, 0.3, 0.3));
                                                 symbolPolyline(stroked, {{0.3, 0.66}, {0.8, 0.06}});
                                                 symbolPolyline(stroked, {{0.7, 0.66}, {0.2, 0.06}});
                                             }};
        table[QStringLiteral("eye")] = {1.2, [](QPainterPath& stroked, QPainterPath& filled) {
                                            stroked.moveTo(0.05, 0.5);
                                            stroked.quadTo(0.6, -0.1, 1.15, 0.5);
                                            stroked.quadTo(0.6, 1.1, 0.05, 0.5);
                                            filled.addEllipse(QRectF(0.45, 0.35, 0.3, 0.3));
                                        }};
        table[QStringLiteral("gearshape")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                                  stroked.addEllipse(QRectF(0.32, 0.32, 0.36, 0.36));
                                                  stroked.addEllipse(QRectF(0.12, 0.12, 0.76, 0.76));
                                                  for (int spoke = 0; spoke < 8; ++spoke) {
                                                      QTransform turn;
                                                      turn.translate(0.5, 0.5).rotate(45.0 * spoke);
                                                      stroked.moveTo(turn.map(QPointF(0, -0.38)));
                                                      stroked.lineTo(turn.map(QPointF(0, -0.5)));
                                                  }
                                              }};
        table[QStringLiteral("square.and.arrow.up")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(stroked, {{0.3, 0.4}, {0.12, 0.4}, {0.12, 0.95}, {0.88, 0.95}, {0.88, 0.4}, {0.7, 0.4}});
                symbolPolyline(stroked, {{0.5, 0.62}, {0.5, 0.04}});
                symbolPolyline(stroked, {{0.3, 0.22}, {0.5, 0.04}, {0.7, 0.22}});
            }};
        table[QStringLiteral("keyboard")] = {1.3, [](QPainterPath& stroked, QPainterPath& filled) {
                                                 stroked.addRoundedRect(QRectF(0.05, 0.15, 1.2, 0.7), 0.12, 0.12);
                                                 filled.addRect(QRectF(0.35, 0.62, 0.6, 0.08));
                                             }};
        table[QStringLiteral("mic")] = {0.8, [](QPainterPath& stroked, QPainterPath&) {
                                            stroked.addRoundedRect(QRectF(0.25, 0.04, 0.3, 0.56), 0.15, 0.15);
                                            stroked.moveTo(0.08, 0.42);
                                            stroked.quadTo(0.4, 0.95, 0.72, 0.42);
                                            symbolPolyline(stroked, {{0.4, 0.72}, {0.4, 0.96}});
                                        }};
        table[QStringLiteral("plus.magnifyingglass")] = {
            1.0, [](QPainterPath& s, QPainterPath&) { symbolMagnifier(s, true); }};
        table[QStringLiteral("minus.magnifyingglass")] = {
            1.0, [](QPainterPath& s, QPainterPath&) { symbolMagnifier(s, false); }};
        table[QStringLiteral("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left")] = {
            1.0, [](QPainterPath& s, QPainterPath&) {
                symbolArrow(s, {0.4, 0.4}, {0.08, 0.08});
                symbolArrow(s, {0.6, 0.6}, {0.92, 0.92});
                symbolArrow(s, {0.6, 0.4}, {0.92, 0.08});
                symbolArrow(s, {0.4, 0.6}, {0.08, 0.92});
            }};
        table[QStringLiteral("rectangle")] = {
            1.4, [](QPainterPath& s, QPainterPath&) { s.addRoundedRect(QRectF(0.06, 0.18, 1.28, 0.64), 0.1, 0.1); }};
        table[QStringLiteral("rectangle.dashed")] = {1.4, [](QPainterPath& s, QPainterPath&) {
                                                         for (double x = 0.06; x < 1.3; x += 0.26) {
                                                             symbolPolyline(s, {{x, 0.18}, {x + 0.14, 0.18}});
                                                             symbolPolyline(s, {{x, 0.82}, {x + 0.14, 0.82}});
                                                         }
                                                         symbolPolyline(s, {{0.06, 0.36}, {0.06, 0.64}});
                                                         symbolPolyline(s, {{1.34, 0.36}, {1.34, 0.64}});
                                                     }};
        table[QStringLiteral("rectangle.portrait")] = {
            0.8, [](QPainterPath& s, QPainterPath&) { s.addRoundedRect(QRectF(0.08, 0.06, 0.64, 0.88), 0.1, 0.1); }};
        table[QStringLiteral("square.dashed")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                      for (double t = 0.1; t < 0.9; t += 0.27) {
                                                          symbolPolyline(s, {{t, 0.1}, {t + 0.14, 0.1}});
                                                          symbolPolyline(s, {{t, 0.9}, {t + 0.14, 0.9}});
                                                          symbolPolyline(s, {{0.1, t}, {0.1, t + 0.14}});
                                                          symbolPolyline(s, {{0.9, t}, {0.9, t + 0.14}});
                                                      }
                                                  }};
        table[QStringLiteral("square.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& f) { f.addRoundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.15, 0.15); }};
        table[QStringLiteral("arrow.up.and.down.square")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                                 s.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.15,
                                                                                  0.15);
                                                                 symbolArrow(s, {0.5, 0.5}, {0.5, 0.22});
                                                                 symbolArrow(s, {0.5, 0.5}, {0.5, 0.78});
                                                             }};
        table[QStringLiteral("arrow.left.and.right.square")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                                    s.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84),
                                                                                     0.15, 0.15);
                                                                    symbolArrow(s, {0.5, 0.5}, {0.22, 0.5});
                                                                    symbolArrow(s, {0.5, 0.5}, {0.78, 0.5});
                                                                }};
        table[QStringLiteral("paintbrush.pointed")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                           symbolPolyline(s, {{0.92, 0.08}, {0.45, 0.55}});
                                                           f.moveTo(0.5, 0.42);
                                                           f.lineTo(0.6, 0.52);
                                                           f.lineTo(0.3, 0.82);
                                                           f.lineTo(0.06, 0.94);
                                                           f.lineTo(0.18, 0.7);
                                                           f.closeSubpath();
                                                       }};
        table[QStringLiteral("crop")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                             symbolPolyline(s, {{0.25, 0.04}, {0.25, 0.75}, {0.96, 0.75}});
                                             symbolPolyline(s, {{0.04, 0.25}, {0.75, 0.25}, {0.75, 0.96}});
                                         }};
        table[QStringLiteral("photo")] = {1.2, [](QPainterPath& s, QPainterPath& f) {
                                              s.addRoundedRect(QRectF(0.06, 0.12, 1.08, 0.76), 0.1, 0.1);
                                              symbolPolyline(s, {{0.12, 0.8}, {0.45, 0.45}, {0.7, 0.7}});
                                              symbolPolyline(s, {{0.62, 0.6}, {0.8, 0.44}, {1.08, 0.74}});
                                              f.addEllipse(QRectF(0.74, 0.22, 0.16, 0.16));
                                          }};
        table[QStringLiteral("film.stack")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                   s.addRoundedRect(QRectF(0.08, 0.3, 0.84, 0.62), 0.08, 0.08);
                                                   symbolPolyline(s, {{0.16, 0.18}, {0.84, 0.18}});
                                                   symbolPolyline(s, {{0.26, 0.06}, {0.74, 0.06}});
                                                   symbolPolyline(s, {{0.3, 0.3}, {0.3, 0.92}});
                                                   symbolPolyline(s, {{0.7, 0.3}, {0.7, 0.92}});
                                               }};
        table[QStringLiteral("backward.end.fill")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                          symbolPolyline(s, {{0.16, 0.18}, {0.16, 0.82}});
                                                          f.moveTo(0.86, 0.16);
                                                          f.lineTo(0.86, 0.84);
                                                          f.lineTo(0.26, 0.5);
                                                          f.closeSubpath();
                                                      }};
        table[QStringLiteral("forward.end.fill")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                         symbolPolyline(s, {{0.84, 0.18}, {0.84, 0.82}});
                                                         f.moveTo(0.14, 0.16);
                                                         f.lineTo(0.14, 0.84);
                                                         f.lineTo(0.74, 0.5);
                                                         f.closeSubpath();
                                                     }};
        table[QStringLiteral("gauge.with.dots.needle.50percent")] = {
            1.0, [](QPainterPath& s, QPainterPath& f) {
                s.arcMoveTo(QRectF(0.06, 0.14, 0.88, 0.88), 200);
                s.arcTo(QRectF(0.06, 0.14, 0.88, 0.88), 200, -220);
                symbolPolyline(s, {{0.5, 0.58}, {0.5, 0.3}});
                f.addEllipse(QRectF(0.42, 0.5, 0.16, 0.16));
            }};
        table[QStringLiteral("slider.horizontal.3")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                            for (const double y : {0.2, 0.5, 0.8}) {
                                                                symbolPolyline(s, {{0.06, y}, {0.94, y}});
                                                            }
                                                            f.addEllipse(QRectF(0.22, 0.1, 0.2, 0.2));
                                                            f.addEllipse(QRectF(0.6, 0.4, 0.2, 0.2));
                                                            f.addEllipse(QRectF(0.36, 0.7, 0.2, 0.2));
                                                        }};
        const auto speaker = [](QPainterPath& f) {
            f.moveTo(0.06, 0.36);
            f.lineTo(0.26, 0.36);
            f.lineTo(0.5, 0.12);
            f.lineTo(0.5, 0.88);
            f.lineTo(0.26, 0.64);
            f.lineTo(0.06, 0.64);
            f.closeSubpath();
        };
        table[QStringLiteral("speaker.wave.2.fill")] = {1.0, [speaker](QPainterPath& s, QPainterPath& f) {
                                                            speaker(f);
                                                            s.arcMoveTo(QRectF(0.42, 0.3, 0.3, 0.4), 60);
                                                            s.arcTo(QRectF(0.42, 0.3, 0.3, 0.4), 60, -120);
                                                            s.arcMoveTo(QRectF(0.4, 0.14, 0.52, 0.72), 60);
                                                            s.arcTo(QRectF(0.4, 0.14, 0.52, 0.72), 60, -120);
                                                        }};
        table[QStringLiteral("speaker.slash.fill")] = {1.0, [speaker](QPainterPath& s, QPainterPath& f) {
                                                           speaker(f);
                                                           symbolPolyline(s, {{0.62, 0.36}, {0.9, 0.64}});
                                                           symbolPolyline(s, {{0.9, 0.36}, {0.62, 0.64}});
                                                       }};
        const auto arrow = [](QPointF from, QPointF to) {
            return SymbolGlyph{1.0, [from, to](QPainterPath& s, QPainterPath&) { symbolArrow(s, from, to); }};
        };
        table[QStringLiteral("arrow.up.left")] = arrow({0.82, 0.82}, {0.18, 0.18});
        table[QStringLiteral("arrow.up")] = arrow({0.5, 0.9}, {0.5, 0.1});
        table[QStringLiteral("arrow.up.right")] = arrow({0.18, 0.82}, {0.82, 0.18});
        table[QStringLiteral("arrow.left")] = arrow({0.9, 0.5}, {0.1, 0.5});
        table[QStringLiteral("arrow.right")] = arrow({0.1, 0.5}, {0.9, 0.5});
        table[QStringLiteral("arrow.down.left")] = arrow({0.82, 0.18}, {0.18, 0.82});
        table[QStringLiteral("arrow.down")] = arrow({0.5, 0.1}, {0.5, 0.9});
        table[QStringLiteral("arrow.down.right")] = arrow({0.18, 0.18}, {0.82, 0.82});
        table[QStringLiteral("mic.fill")] = {0.8, [](QPainterPath& stroked, QPainterPath& filled) {
                                                 filled.addRoundedRect(QRectF(0.22, 0.02, 0.36, 0.6), 0.18, 0.18);
                                                 stroked.moveTo(0.08, 0.42);
                                                 stroked.quadTo(0.4, 0.95, 0.72, 0.42);
                                                 symbolPolyline(stroked, {{0.4, 0.72}, {0.4, 0.96}});
                                             }};
        table[QStringLiteral("music.note")] = {0.8, [](QPainterPath& stroked, QPainterPath& filled) {
                                                   filled.addEllipse(QRectF(0.04, 0.66, 0.36, 0.28));
                                                   symbolPolyline(stroked, {{0.37, 0.8}, {0.37, 0.06}, {0.76, 0.2}});
                                               }};
        table[QStringLiteral("waveform")] = {1.1, [](QPainterPath& stroked, QPainterPath&) {
                                                 const double heights[] = {0.2, 0.5, 0.8, 0.45, 0.65, 0.3};
                                                 for (int bar = 0; bar < 6; ++bar) {
                                                     const double x = 0.1 + 0.18 * bar;
                                                     const double half = heights[bar] / 2;
                                                     symbolPolyline(stroked, {{x, 0.5 - half}, {x, 0.5 + half}});
                                                 }
                                             }};
        table[QStringLiteral("wind")] = {1.1, [](QPainterPath& stroked, QPainterPath&) {
                                             stroked.moveTo(0.05, 0.35);
                                             stroked.lineTo(0.7, 0.35);
                                             stroked.arcTo(QRectF(0.6, 0.1, 0.25, 0.25), 270, 270);
                                             stroked.moveTo(0.05, 0.6);
                                             stroked.lineTo(0.85, 0.6);
                                             stroked.arcTo(QRectF(0.75, 0.6, 0.25, 0.25), 90, -270);
                                         }};
        table[QStringLiteral("bell")] = {0.9, [](QPainterPath& stroked, QPainterPath& filled) {
                                             stroked.moveTo(0.05, 0.78);
                                             stroked.quadTo(0.2, 0.62, 0.2, 0.4);
                                             stroked.quadTo(0.2, 0.08, 0.45, 0.08);
                                             stroked.quadTo(0.7, 0.08, 0.7, 0.4);
                                             stroked.quadTo(0.7, 0.62, 0.85, 0.78);
                                             stroked.closeSubpath();
                                             filled.addEllipse(QRectF(0.35, 0.82, 0.2, 0.16));
                                         }};
        table[QStringLiteral("cursorarrow.click")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(
                    stroked,
                    {{0.35, 0.3}, {0.35, 0.95}, {0.5, 0.8}, {0.62, 0.98}, {0.72, 0.92}, {0.6, 0.74}, {0.82, 0.74}});
                stroked.closeSubpath();
                symbolPolyline(stroked, {{0.1, 0.05}, {0.22, 0.2}});
                symbolPolyline(stroked, {{0.02, 0.35}, {0.2, 0.35}});
                symbolPolyline(stroked, {{0.4, 0.02}, {0.4, 0.15}});
            }};
        table[QStringLiteral("checkmark.seal")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) {
                for (int point = 0; point <= 24; ++point) {
                    const double angle = point * std::numbers::pi / 12;
                    const double radius = point % 2 == 0 ? 0.46 : 0.38;
                    const QPointF at(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
                    point == 0 ? stroked.moveTo(at) : stroked.lineTo(at);
                }
                symbolPolyline(stroked, {{0.32, 0.52}, {0.45, 0.64}, {0.68, 0.38}});
            }};
        table[QStringLiteral("burst")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                              for (int point = 0; point <= 16; ++point) {
                                                  const double angle = point * std::numbers::pi / 8;
                                                  const double radius = point % 2 == 0 ? 0.48 : 0.24;
                                                  const QPointF at(0.5 + radius * std::cos(angle),
                                                                   0.5 + radius * std::sin(angle));
                                                  point == 0 ? stroked.moveTo(at) : stroked.lineTo(at);
                                              }
                                          }};
        // A wand with three sparkles, for the looks menu.
        table[QStringLiteral("wand.and.stars")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(stroked, {{0.08, 0.92}, {0.62, 0.38}});
                for (const QPointF& star : {QPointF(0.72, 0.14), QPointF(0.88, 0.52), QPointF(0.36, 0.12)}) {
                    const double arm = star.x() > 0.8 ? 0.07 : 0.1;
                    symbolPolyline(stroked, {{star.x(), star.y() - arm}, {star.x(), star.y() + arm}});
                    symbolPolyline(stroked, {{star.x() - arm, star.y()}, {star.x() + arm, star.y()}});
                }
            }};
        // The zoom focus mark: a ring with cross hairs and a dot.
        table[QStringLiteral("scope")] = {1.0, [](QPainterPath& stroked, QPainterPath& filled) {
                                              stroked.addEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
                                              symbolPolyline(stroked, {{0.5, 0.0}, {0.5, 0.3}});
                                              symbolPolyline(stroked, {{0.5, 0.7}, {0.5, 1.0}});
                                              symbolPolyline(stroked, {{0.0, 0.5}, {0.3, 0.5}});
                                              symbolPolyline(stroked, {{0.7, 0.5}, {1.0, 0.5}});
                                              filled.addEllipse(QPointF(0.5, 0.5), 0.07, 0.07);
                                          }};
        // The kinds of secret a mask hides.
        table[QStringLiteral("key.fill")] = {1.0, [](QPainterPath&, QPainterPath& filled) {
                                                 QPainterPath key;
                                                 key.addEllipse(QPointF(0.3, 0.5), 0.22, 0.22);
                                                 key.addRect(QRectF(0.45, 0.44, 0.5, 0.12));
                                                 key.addRect(QRectF(0.78, 0.44, 0.08, 0.26));
                                                 key.addRect(QRectF(0.64, 0.44, 0.08, 0.2));
                                                 QPainterPath hole;
                                                 hole.addEllipse(QPointF(0.26, 0.5), 0.07, 0.07);
                                                 filled = key.simplified().subtracted(hole);
                                             }};
        table[QStringLiteral("terminal.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& filled) {
                QPainterPath body;
                body.addRoundedRect(QRectF(0.05, 0.15, 0.9, 0.7), 0.12, 0.12);
                QPainterPath prompt;
                symbolPolyline(prompt, {{0.2, 0.35}, {0.38, 0.5}, {0.2, 0.65}, {0.2, 0.57}, {0.29, 0.5}, {0.2, 0.43}});
                prompt.closeSubpath();
                prompt.addRect(QRectF(0.44, 0.6, 0.3, 0.07));
                filled = body.subtracted(prompt);
            }};
        table[QStringLiteral("envelope.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& filled) {
                QPainterPath body;
                body.addRoundedRect(QRectF(0.05, 0.2, 0.9, 0.6), 0.08, 0.08);
                QPainterPath flap;
                symbolPolyline(flap,
                               {{0.08, 0.26}, {0.5, 0.56}, {0.92, 0.26}, {0.92, 0.32}, {0.5, 0.62}, {0.08, 0.32}});
                flap.closeSubpath();
                filled = body.subtracted(flap);
            }};
        table[QStringLiteral("creditcard.fill")] = {1.0, [](QPainterPath&, QPainterPath& filled) {
                                                        QPainterPath card;
                                                        card.addRoundedRect(QRectF(0.05, 0.2, 0.9, 0.6), 0.08, 0.08);
                                                        QPainterPath stripe;
                                                        stripe.addRect(QRectF(0.05, 0.32, 0.9, 0.1));
                                                        stripe.addRect(QRectF(0.15, 0.6, 0.22, 0.07));
                                                        filled = card.subtracted(stripe);
                                                    }};
        table[QStringLiteral("building.columns.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& filled) {
                symbolPolyline(filled, {{0.5, 0.05}, {0.95, 0.3}, {0.05, 0.3}});
                filled.closeSubpath();
                for (const double x : {0.14, 0.34, 0.56, 0.76}) {
                    filled.addRect(QRectF(x, 0.36, 0.1, 0.42));
                }
                filled.addRect(QRectF(0.05, 0.82, 0.9, 0.12));
            }};
        table[QStringLiteral("phone.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& filled) {
                symbolPolyline(filled, {{0.15, 0.1}, {0.35, 0.1}, {0.42, 0.32}, {0.3, 0.42}});
                filled.quadTo(0.42, 0.62, 0.58, 0.7);
                filled.lineTo(0.68, 0.58);
                filled.lineTo(0.9, 0.65);
                filled.lineTo(0.9, 0.85);
                filled.quadTo(0.8, 0.95, 0.65, 0.9);
                filled.quadTo(0.2, 0.72, 0.1, 0.3);
                filled.quadTo(0.08, 0.15, 0.15, 0.1);
                filled.closeSubpath();
            }};
        table[QStringLiteral("number")] = {1.0, [](QPainterPath& stroked, QPainterPath&) {
                                               symbolPolyline(stroked, {{0.4, 0.1}, {0.3, 0.9}});
                                               symbolPolyline(stroked, {{0.7, 0.1}, {0.6, 0.9}});
                                               symbolPolyline(stroked, {{0.12, 0.35}, {0.9, 0.35}});
                                               symbolPolyline(stroked, {{0.1, 0.65}, {0.88, 0.65}});
                                           }};
        table[QStringLiteral("lock.fill")] = {1.0, [](QPainterPath& stroked, QPainterPath& filled) {
                                                  filled.addRoundedRect(QRectF(0.18, 0.45, 0.64, 0.5), 0.08, 0.08);
                                                  symbolPolyline(stroked, {{0.32, 0.45}, {0.32, 0.32}});
                                                  stroked.arcTo(QRectF(0.32, 0.1, 0.36, 0.44), 180, -180);
                                                  stroked.lineTo(0.68, 0.45);
                                              }};
        // The editor's top bar.
        table[QStringLiteral("command")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) {
                stroked.addRect(QRectF(0.34, 0.34, 0.32, 0.32));
                for (const QPointF corner :
                     {QPointF(0.22, 0.22), QPointF(0.78, 0.22), QPointF(0.22, 0.78), QPointF(0.78, 0.78)}) {
                    stroked.addEllipse(corner, 0.12, 0.12);
                }
            }};
        table[QStringLiteral("folder")] = {
            1.2, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(
                    stroked,
                    {{0.06, 0.86}, {0.06, 0.14}, {0.44, 0.14}, {0.54, 0.28}, {1.14, 0.28}, {1.14, 0.86}, {0.06, 0.86}});
                symbolPolyline(stroked, {{0.06, 0.4}, {1.14, 0.4}});
            }};
        table[QStringLiteral("terminal")] = {1.2, [](QPainterPath& stroked, QPainterPath&) {
                                                 stroked.addRoundedRect(QRectF(0.05, 0.1, 1.1, 0.8), 0.12, 0.12);
                                                 symbolPolyline(stroked, {{0.28, 0.34}, {0.46, 0.5}, {0.28, 0.66}});
                                                 symbolPolyline(stroked, {{0.56, 0.68}, {0.86, 0.68}});
                                             }};
        table[QStringLiteral("sidebar.left")] = {1.2, [](QPainterPath& stroked, QPainterPath&) {
                                                     stroked.addRoundedRect(QRectF(0.05, 0.12, 1.1, 0.76), 0.12, 0.12);
                                                     symbolPolyline(stroked, {{0.42, 0.12}, {0.42, 0.88}});
                                                 }};
        table[QStringLiteral("rectangle.split.3x1")] = {1.2, [](QPainterPath& stroked, QPainterPath&) {
                                                            stroked.addRoundedRect(QRectF(0.05, 0.14, 1.1, 0.72), 0.1,
                                                                                   0.1);
                                                            symbolPolyline(stroked, {{0.42, 0.14}, {0.42, 0.86}});
                                                            symbolPolyline(stroked, {{0.78, 0.14}, {0.78, 0.86}});
                                                        }};
        table[QStringLiteral("square.and.arrow.down")] = {
            1.0, [](QPainterPath& stroked, QPainterPath&) {
                symbolPolyline(stroked,
                               {{0.3, 0.36}, {0.12, 0.36}, {0.12, 0.94}, {0.88, 0.94}, {0.88, 0.36}, {0.7, 0.36}});
                symbolArrow(stroked, {0.5, 0.04}, {0.5, 0.66});
            }};
        const auto bubble = [](QPainterPath& stroked, QRectF box, bool tailLeft) {
            stroked.addRoundedRect(box, box.height() * 0.3, box.height() * 0.3);
            const double x = tailLeft ? box.left() + box.width() * 0.25 : box.right() - box.width() * 0.25;
            const double tip = tailLeft ? box.left() + box.width() * 0.1 : box.right() - box.width() * 0.1;
            symbolPolyline(stroked, {{x - 0.06, box.bottom()}, {tip, box.bottom() + 0.16}, {x + 0.06, box.bottom()}});
        };
        table[QStringLiteral("bubble.left.and.text.bubble.right")] = {
            1.2, [bubble](QPainterPath& stroked, QPainterPath&) {
                bubble(stroked, QRectF(0.04, 0.06, 0.66, 0.42), true);
                bubble(stroked, QRectF(0.5, 0.42, 0.66, 0.38), false);
                symbolPolyline(stroked, {{0.66, 0.58}, {1.0, 0.58}});
                symbolPolyline(stroked, {{0.66, 0.66}, {0.9, 0.66}});
            }};
        table[QStringLiteral("exclamationmark.bubble")] = {1.0, [bubble](QPainterPath& stroked, QPainterPath& filled) {
                                                               bubble(stroked, QRectF(0.06, 0.08, 0.88, 0.66), true);
                                                               symbolPolyline(stroked, {{0.5, 0.2}, {0.5, 0.46}});
                                                               filled.addEllipse(QPointF(0.5, 0.6), 0.05, 0.05);
                                                           }};
        // The project library's cards: the placeholder picture and the camera and captions marks.
        table[QStringLiteral("play.rectangle")] = {
            1.3, [](QPainterPath& stroked, QPainterPath& filled) {
                stroked.addRoundedRect(QRectF(0.05, 0.1, 1.2, 0.8), 0.14, 0.14);
                symbolPolyline(filled, {{0.52, 0.32}, {0.84, 0.5}, {0.52, 0.68}});
                filled.closeSubpath();
            }};
        table[QStringLiteral("video.fill")] = {
            1.45, [](QPainterPath&, QPainterPath& filled) {
                filled.addRoundedRect(QRectF(0.04, 0.18, 0.92, 0.64), 0.14, 0.14);
                symbolPolyline(filled, {{0.98, 0.42}, {1.4, 0.2}, {1.4, 0.8}, {0.98, 0.58}});
                filled.closeSubpath();
            }};
        table[QStringLiteral("captions.bubble.fill")] = {
            1.15, [](QPainterPath&, QPainterPath& filled) {
                QPainterPath bubble;
                bubble.addRoundedRect(QRectF(0.04, 0.06, 1.07, 0.7), 0.16, 0.16);
                QPainterPath tail;
                symbolPolyline(tail, {{0.24, 0.7}, {0.2, 0.96}, {0.5, 0.7}});
                tail.closeSubpath();
                QPainterPath lines;
                lines.addRect(QRectF(0.22, 0.28, 0.36, 0.09));
                lines.addRect(QRectF(0.66, 0.28, 0.26, 0.09));
                lines.addRect(QRectF(0.22, 0.46, 0.2, 0.09));
                lines.addRect(QRectF(0.5, 0.46, 0.42, 0.09));
                filled.addPath(bubble.united(tail).subtracted(lines));
            }};
        // The inspector's tabs and form controls.
        table[QStringLiteral("square.on.square.squareshape.controlhandles")] = {
            1.0, [](QPainterPath& s, QPainterPath& f) {
                s.addRect(QRectF(0.1, 0.1, 0.58, 0.58));
                s.addRect(QRectF(0.32, 0.32, 0.58, 0.58));
                for (const QPointF corner : {QPointF(0.1, 0.1), QPointF(0.68, 0.1), QPointF(0.1, 0.68)}) {
                    f.addRect(QRectF(corner - QPointF(0.06, 0.06), QSizeF(0.12, 0.12)));
                }
            }};
        table[QStringLiteral("rectangle.inset.filled")] = {
            1.4, [](QPainterPath& s, QPainterPath& f) {
                s.addRoundedRect(QRectF(0.06, 0.14, 1.28, 0.72), 0.1, 0.1);
                f.addRoundedRect(QRectF(0.22, 0.3, 0.96, 0.4), 0.05, 0.05);
            }};
        table[QStringLiteral("cursorarrow")] = {0.8, [](QPainterPath&, QPainterPath& f) {
                                                    f.moveTo(0.12, 0.04);
                                                    f.lineTo(0.72, 0.6);
                                                    f.lineTo(0.42, 0.6);
                                                    f.lineTo(0.58, 0.94);
                                                    f.lineTo(0.46, 0.98);
                                                    f.lineTo(0.3, 0.66);
                                                    f.lineTo(0.12, 0.84);
                                                    f.closeSubpath();
                                                }};
        table[QStringLiteral("plus.viewfinder")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                        symbolPolyline(s, {{0.08, 0.3}, {0.08, 0.08}, {0.3, 0.08}});
                                                        symbolPolyline(s, {{0.7, 0.08}, {0.92, 0.08}, {0.92, 0.3}});
                                                        symbolPolyline(s, {{0.92, 0.7}, {0.92, 0.92}, {0.7, 0.92}});
                                                        symbolPolyline(s, {{0.3, 0.92}, {0.08, 0.92}, {0.08, 0.7}});
                                                        symbolPolyline(s, {{0.5, 0.3}, {0.5, 0.7}});
                                                        symbolPolyline(s, {{0.3, 0.5}, {0.7, 0.5}});
                                                    }};
        table[QStringLiteral("person.crop.square")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                           s.addRoundedRect(QRectF(0.06, 0.06, 0.88, 0.88), 0.16, 0.16);
                                                           f.addEllipse(QRectF(0.36, 0.2, 0.28, 0.28));
                                                           f.moveTo(0.2, 0.86);
                                                           f.quadTo(0.5, 0.36, 0.8, 0.86);
                                                           f.closeSubpath();
                                                       }};
        table[QStringLiteral("captions.bubble")] = {1.1, [](QPainterPath& s, QPainterPath&) {
                                                        s.addRoundedRect(QRectF(0.06, 0.1, 0.98, 0.68), 0.16, 0.16);
                                                        symbolPolyline(s, {{0.3, 0.78}, {0.24, 0.96}, {0.5, 0.78}});
                                                        symbolPolyline(s, {{0.24, 0.36}, {0.6, 0.36}});
                                                        symbolPolyline(s, {{0.24, 0.54}, {0.86, 0.54}});
                                                    }};
        table[QStringLiteral("bookmark.fill")] = {0.8, [](QPainterPath&, QPainterPath& f) {
                                                      f.moveTo(0.12, 0.04);
                                                      f.lineTo(0.68, 0.04);
                                                      f.lineTo(0.68, 0.96);
                                                      f.lineTo(0.4, 0.7);
                                                      f.lineTo(0.12, 0.96);
                                                      f.closeSubpath();
                                                  }};
        table[QStringLiteral("eye.slash.fill")] = {1.2, [](QPainterPath& s, QPainterPath& f) {
                                                       s.moveTo(0.05, 0.5);
                                                       s.quadTo(0.6, -0.1, 1.15, 0.5);
                                                       s.quadTo(0.6, 1.1, 0.05, 0.5);
                                                       f.addEllipse(QRectF(0.45, 0.35, 0.3, 0.3));
                                                       symbolPolyline(s, {{0.15, 0.05}, {1.05, 0.95}});
                                                   }};
        table[QStringLiteral("eye.slash")] = {1.2, [](QPainterPath& s, QPainterPath&) {
                                                  s.moveTo(0.05, 0.5);
                                                  s.quadTo(0.6, -0.1, 1.15, 0.5);
                                                  s.quadTo(0.6, 1.1, 0.05, 0.5);
                                                  s.addEllipse(QRectF(0.45, 0.35, 0.3, 0.3));
                                                  symbolPolyline(s, {{0.15, 0.05}, {1.05, 0.95}});
                                              }};
        table[QStringLiteral("viewfinder")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                   symbolPolyline(s, {{0.08, 0.3}, {0.08, 0.08}, {0.3, 0.08}});
                                                   symbolPolyline(s, {{0.7, 0.08}, {0.92, 0.08}, {0.92, 0.3}});
                                                   symbolPolyline(s, {{0.92, 0.7}, {0.92, 0.92}, {0.7, 0.92}});
                                                   symbolPolyline(s, {{0.3, 0.92}, {0.08, 0.92}, {0.08, 0.7}});
                                               }};
        table[QStringLiteral("rectangle.dashed.badge.record")] = {
            1.4, [](QPainterPath& s, QPainterPath& f) {
                for (double x = 0.06; x < 0.9; x += 0.26) {
                    symbolPolyline(s, {{x, 0.12}, {x + 0.14, 0.12}});
                }
                symbolPolyline(s, {{0.06, 0.3}, {0.06, 0.56}});
                symbolPolyline(s, {{0.06, 0.76}, {0.5, 0.76}});
                symbolPolyline(s, {{1.28, 0.12}, {1.34, 0.12}, {1.34, 0.3}});
                f.addEllipse(QRectF(0.86, 0.5, 0.48, 0.48));
            }};
        table[QStringLiteral("list.bullet.rectangle")] = {1.3, [](QPainterPath& s, QPainterPath& f) {
                                                              s.addRoundedRect(QRectF(0.05, 0.1, 1.2, 0.8), 0.12, 0.12);
                                                              for (const double y : {0.32, 0.5, 0.68}) {
                                                                  f.addEllipse(QRectF(0.27, y - 0.05, 0.1, 0.1));
                                                                  symbolPolyline(s, {{0.48, y}, {1.0, y}});
                                                              }
                                                          }};
        table[QStringLiteral("arrow.right.circle")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                           s.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
                                                           symbolArrow(s, {0.28, 0.5}, {0.72, 0.5});
                                                       }};
        table[QStringLiteral("exclamationmark.shield.fill")] = {0.9, [](QPainterPath&, QPainterPath& f) {
                                                                    QPainterPath shield;
                                                                    shield.moveTo(0.45, 0.02);
                                                                    shield.lineTo(0.88, 0.18);
                                                                    shield.quadTo(0.88, 0.8, 0.45, 0.98);
                                                                    shield.quadTo(0.02, 0.8, 0.02, 0.18);
                                                                    shield.closeSubpath();
                                                                    QPainterPath mark;
                                                                    mark.addRoundedRect(QRectF(0.39, 0.22, 0.12, 0.4),
                                                                                        0.06, 0.06);
                                                                    mark.addEllipse(QRectF(0.38, 0.7, 0.14, 0.14));
                                                                    f.addPath(shield.subtracted(mark));
                                                                }};
        table[QStringLiteral("nosign")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                               s.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
                                               symbolPolyline(s, {{0.22, 0.78}, {0.78, 0.22}});
                                           }};
        table[QStringLiteral("circle.lefthalf.filled")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                               s.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
                                                               f.moveTo(0.5, 0.08);
                                                               f.arcTo(QRectF(0.08, 0.08, 0.84, 0.84), 90, 180);
                                                               f.closeSubpath();
                                                           }};
        table[QStringLiteral("circle.bottomhalf.filled")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                                 s.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
                                                                 f.moveTo(0.08, 0.5);
                                                                 f.arcTo(QRectF(0.08, 0.08, 0.84, 0.84), 180, 180);
                                                                 f.closeSubpath();
                                                             }};
        table[QStringLiteral("app")] = {
            1.0, [](QPainterPath& s, QPainterPath&) { s.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.24, 0.24); }};
        table[QStringLiteral("seal")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                             QPolygonF points;
                                             for (int index = 0; index < 24; ++index) {
                                                 const double angle = index * 3.14159265358979 / 12;
                                                 const double radius = index % 2 == 0 ? 0.44 : 0.38;
                                                 points << QPointF(0.5 + radius * std::cos(angle),
                                                                   0.5 + radius * std::sin(angle));
                                             }
                                             points << points.front();
                                             s.addPolygon(points);
                                         }};
        table[QStringLiteral("paintpalette")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                     s.addEllipse(QRectF(0.06, 0.12, 0.88, 0.76));
                                                     f.addEllipse(QRectF(0.26, 0.3, 0.14, 0.14));
                                                     f.addEllipse(QRectF(0.5, 0.24, 0.14, 0.14));
                                                     f.addEllipse(QRectF(0.66, 0.44, 0.14, 0.14));
                                                 }};
        table[QStringLiteral("photo.on.rectangle")] = {1.2, [](QPainterPath& s, QPainterPath& f) {
                                                           symbolPolyline(s, {{0.06, 0.7}, {0.06, 0.08}, {0.92, 0.08}});
                                                           s.addRoundedRect(QRectF(0.24, 0.26, 0.9, 0.64), 0.08, 0.08);
                                                           symbolPolyline(s, {{0.3, 0.84}, {0.58, 0.56}, {0.82, 0.8}});
                                                           f.addEllipse(QRectF(0.84, 0.36, 0.14, 0.14));
                                                       }};
        const auto textLines = [](double shift) {
            return [shift](QPainterPath& s, QPainterPath&) {
                for (const auto& [y, width] : {std::pair{0.2, 0.84}, {0.4, 0.56}, {0.6, 0.84}, {0.8, 0.56}}) {
                    const double x = 0.08 + (0.84 - width) * shift;
                    symbolPolyline(s, {{x, y}, {x + width, y}});
                }
            };
        };
        // A capital and a small letter A.
        table[QStringLiteral("textformat")] = {1.3, [](QPainterPath& s, QPainterPath&) {
                                                   symbolPolyline(s, {{0.04, 0.88}, {0.36, 0.1}, {0.68, 0.88}});
                                                   symbolPolyline(s, {{0.17, 0.58}, {0.55, 0.58}});
                                                   s.addEllipse(QRectF(0.8, 0.5, 0.36, 0.38));
                                                   symbolPolyline(s, {{1.16, 0.46}, {1.16, 0.88}});
                                               }};
        // Three four-pointed stars.
        table[QStringLiteral("sparkles")] = {
            1.0, [](QPainterPath&, QPainterPath& f) {
                for (const auto& [x, y, r] : {std::tuple{0.4, 0.56, 0.36}, {0.8, 0.2, 0.18}, {0.82, 0.8, 0.14}}) {
                    const double w = r * 0.28;
                    f.moveTo(x, y - r);
                    f.quadTo(x + w, y - w, x + r, y);
                    f.quadTo(x + w, y + w, x, y + r);
                    f.quadTo(x - w, y + w, x - r, y);
                    f.quadTo(x - w, y - w, x, y - r);
                    f.closeSubpath();
                }
            }};
        // Two halves of a brain with a fold each.
        table[QStringLiteral("brain")] = {1.1, [](QPainterPath& s, QPainterPath&) {
                                              s.addRoundedRect(QRectF(0.04, 0.1, 0.5, 0.8), 0.25, 0.3);
                                              s.addRoundedRect(QRectF(0.56, 0.1, 0.5, 0.8), 0.25, 0.3);
                                              symbolPolyline(s, {{0.18, 0.4}, {0.32, 0.5}, {0.22, 0.64}});
                                              symbolPolyline(s, {{0.92, 0.4}, {0.78, 0.5}, {0.88, 0.64}});
                                          }};
        table[QStringLiteral("text.alignleft")] = {1.0, textLines(0)};
        table[QStringLiteral("text.aligncenter")] = {1.0, textLines(0.5)};
        table[QStringLiteral("text.alignright")] = {1.0, textLines(1)};
        table[QStringLiteral("hare")] = {1.2, [](QPainterPath& s, QPainterPath&) {
                                             s.addEllipse(QRectF(0.2, 0.42, 0.7, 0.42));
                                             s.addEllipse(QRectF(0.84, 0.34, 0.26, 0.22));
                                             symbolPolyline(s, {{0.92, 0.34}, {0.86, 0.06}});
                                             symbolPolyline(s, {{1.0, 0.34}, {1.04, 0.08}});
                                             symbolPolyline(s, {{0.2, 0.62}, {0.08, 0.58}});
                                         }};
        table[QStringLiteral("tortoise")] = {1.3, [](QPainterPath& s, QPainterPath&) {
                                                 s.moveTo(0.16, 0.72);
                                                 s.quadTo(0.6, -0.04, 1.04, 0.72);
                                                 s.closeSubpath();
                                                 s.addEllipse(QRectF(1.02, 0.5, 0.2, 0.18));
                                                 symbolPolyline(s, {{0.32, 0.72}, {0.3, 0.9}});
                                                 symbolPolyline(s, {{0.88, 0.72}, {0.9, 0.9}});
                                             }};
        table[QStringLiteral("water.waves")] = {1.1, [](QPainterPath& s, QPainterPath&) {
                                                    for (const double y : {0.25, 0.5, 0.75}) {
                                                        s.moveTo(0.06, y);
                                                        s.cubicTo(0.3, y - 0.16, 0.42, y + 0.16, 0.55, y);
                                                        s.cubicTo(0.68, y - 0.16, 0.8, y + 0.16, 1.04, y);
                                                    }
                                                }};
        table[QStringLiteral("bolt.fill")] = {0.8, [](QPainterPath&, QPainterPath& f) {
                                                  f.moveTo(0.5, 0.02);
                                                  f.lineTo(0.08, 0.56);
                                                  f.lineTo(0.38, 0.56);
                                                  f.lineTo(0.3, 0.98);
                                                  f.lineTo(0.72, 0.44);
                                                  f.lineTo(0.42, 0.44);
                                                  f.closeSubpath();
                                              }};
        table[QStringLiteral("shuffle")] = {1.1, [](QPainterPath& s, QPainterPath&) {
                                                s.moveTo(0.06, 0.26);
                                                s.cubicTo(0.5, 0.26, 0.5, 0.74, 0.96, 0.74);
                                                s.moveTo(0.06, 0.74);
                                                s.cubicTo(0.5, 0.74, 0.5, 0.26, 0.96, 0.26);
                                                symbolArrowHead(s, {1.0, 0.26}, {1, 0});
                                                symbolArrowHead(s, {1.0, 0.74}, {1, 0});
                                            }};
        table[QStringLiteral("plus.circle")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                    s.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
                                                    symbolPolyline(s, {{0.5, 0.28}, {0.5, 0.72}});
                                                    symbolPolyline(s, {{0.28, 0.5}, {0.72, 0.5}});
                                                }};
        table[QStringLiteral("tag")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                            s.moveTo(0.08, 0.08);
                                            s.lineTo(0.5, 0.08);
                                            s.lineTo(0.94, 0.52);
                                            s.lineTo(0.52, 0.94);
                                            s.lineTo(0.08, 0.5);
                                            s.closeSubpath();
                                            f.addEllipse(QRectF(0.22, 0.22, 0.14, 0.14));
                                        }};
        table[QStringLiteral("eyedropper")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                                   symbolPolyline(s, {{0.1, 0.9}, {0.56, 0.44}});
                                                   f.addEllipse(QRectF(0.56, 0.08, 0.36, 0.36));
                                                   symbolPolyline(s, {{0.44, 0.4}, {0.6, 0.56}});
                                               }};
        table[QStringLiteral("speaker.wave.2")] = {1.0, [speaker](QPainterPath& s, QPainterPath&) {
                                                       QPainterPath body;
                                                       speaker(body);
                                                       s.addPath(body);
                                                       s.arcMoveTo(QRectF(0.42, 0.3, 0.3, 0.4), 60);
                                                       s.arcTo(QRectF(0.42, 0.3, 0.3, 0.4), 60, -120);
                                                       s.arcMoveTo(QRectF(0.4, 0.14, 0.52, 0.72), 60);
                                                       s.arcTo(QRectF(0.4, 0.14, 0.52, 0.72), 60, -120);
                                                   }};
        table[QStringLiteral("rectangle.ratio.4.to.3")] = {
            1.2, [](QPainterPath& s, QPainterPath&) { s.addRoundedRect(QRectF(0.06, 0.1, 1.08, 0.8), 0.1, 0.1); }};
        const auto toLine = [](QPointF from, QPointF to, QPointF lineA, QPointF lineB) {
            return [=](QPainterPath& s, QPainterPath&) {
                symbolArrow(s, from, to);
                symbolPolyline(s, {lineA, lineB});
            };
        };
        table[QStringLiteral("arrow.right.to.line")] = {1.0, toLine({0.08, 0.5}, {0.7, 0.5}, {0.9, 0.1}, {0.9, 0.9})};
        table[QStringLiteral("arrow.left.to.line")] = {1.0, toLine({0.92, 0.5}, {0.3, 0.5}, {0.1, 0.1}, {0.1, 0.9})};
        table[QStringLiteral("arrow.down.to.line")] = {1.0, toLine({0.5, 0.08}, {0.5, 0.7}, {0.1, 0.9}, {0.9, 0.9})};
        table[QStringLiteral("mappin")] = {0.7, [](QPainterPath& s, QPainterPath& f) {
                                               f.addEllipse(QRectF(0.1, 0.04, 0.5, 0.5));
                                               symbolPolyline(s, {{0.35, 0.54}, {0.35, 0.96}});
                                           }};
        table[QStringLiteral("flag.fill")] = {0.9, [](QPainterPath& s, QPainterPath& f) {
                                                  symbolPolyline(s, {{0.1, 0.04}, {0.1, 0.96}});
                                                  f.moveTo(0.1, 0.06);
                                                  f.lineTo(0.84, 0.06);
                                                  f.lineTo(0.66, 0.3);
                                                  f.lineTo(0.84, 0.54);
                                                  f.lineTo(0.1, 0.54);
                                                  f.closeSubpath();
                                              }};
        table[QStringLiteral("clock")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                              s.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
                                              symbolPolyline(s, {{0.5, 0.24}, {0.5, 0.5}, {0.7, 0.62}});
                                          }};
        table[QStringLiteral("speedometer")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                    s.arcMoveTo(QRectF(0.06, 0.14, 0.88, 0.88), 200);
                                                    s.arcTo(QRectF(0.06, 0.14, 0.88, 0.88), 200, -220);
                                                    symbolPolyline(s, {{0.5, 0.58}, {0.72, 0.34}});
                                                }};
        table[QStringLiteral("circle.dotted")] = {
            1.0, [](QPainterPath&, QPainterPath& f) {
                for (int index = 0; index < 12; ++index) {
                    const double angle = index * 3.14159265358979 / 6;
                    f.addEllipse(QPointF(0.5 + 0.42 * std::cos(angle), 0.5 + 0.42 * std::sin(angle)), 0.05, 0.05);
                }
            }};
        table[QStringLiteral("rectangle.stack.badge.plus")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                                   s.addRoundedRect(QRectF(0.06, 0.32, 0.66, 0.56),
                                                                                    0.08, 0.08);
                                                                   symbolPolyline(s, {{0.14, 0.2}, {0.64, 0.2}});
                                                                   symbolPolyline(s, {{0.22, 0.08}, {0.56, 0.08}});
                                                                   symbolPolyline(s, {{0.84, 0.52}, {0.84, 0.86}});
                                                                   symbolPolyline(s, {{0.67, 0.69}, {1.0, 0.69}});
                                                               }};
        // The assets panel's tabs, folders and built-ins.
        table[QStringLiteral("tray.full.fill")] = {1.1, [](QPainterPath&, QPainterPath& f) {
                                                       f.addRoundedRect(QRectF(0.05, 0.5, 1.0, 0.44), 0.1, 0.1);
                                                       f.addRect(QRectF(0.22, 0.08, 0.66, 0.08));
                                                       f.addRect(QRectF(0.22, 0.24, 0.66, 0.08));
                                                       f.addRect(QRectF(0.22, 0.4, 0.66, 0.06));
                                                   }};
        table[QStringLiteral("rectangle.3.group")] = {1.2, [](QPainterPath& s, QPainterPath&) {
                                                          s.addRoundedRect(QRectF(0.06, 0.14, 0.5, 0.72), 0.08, 0.08);
                                                          s.addRoundedRect(QRectF(0.66, 0.14, 0.48, 0.32), 0.08, 0.08);
                                                          s.addRoundedRect(QRectF(0.66, 0.54, 0.48, 0.32), 0.08, 0.08);
                                                      }};
        table[QStringLiteral("folder.fill")] = {1.2, [](QPainterPath&, QPainterPath& f) {
                                                    f.moveTo(0.06, 0.86);
                                                    f.lineTo(0.06, 0.14);
                                                    f.lineTo(0.44, 0.14);
                                                    f.lineTo(0.54, 0.28);
                                                    f.lineTo(1.14, 0.28);
                                                    f.lineTo(1.14, 0.86);
                                                    f.closeSubpath();
                                                }};
        table[QStringLiteral("film")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                             s.addRoundedRect(QRectF(0.1, 0.06, 0.8, 0.88), 0.08, 0.08);
                                             symbolPolyline(s, {{0.3, 0.06}, {0.3, 0.94}});
                                             symbolPolyline(s, {{0.7, 0.06}, {0.7, 0.94}});
                                             symbolPolyline(s, {{0.1, 0.5}, {0.3, 0.5}});
                                             symbolPolyline(s, {{0.7, 0.5}, {0.9, 0.5}});
                                         }};
        table[QStringLiteral("text.below.photo")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                         s.addRoundedRect(QRectF(0.1, 0.06, 0.8, 0.52), 0.08, 0.08);
                                                         symbolPolyline(s, {{0.1, 0.74}, {0.9, 0.74}});
                                                         symbolPolyline(s, {{0.1, 0.92}, {0.6, 0.92}});
                                                     }};
        table[QStringLiteral("textformat.size")] = {1.2, [](QPainterPath& s, QPainterPath&) {
                                                        symbolPolyline(s, {{0.06, 0.92}, {0.36, 0.1}, {0.66, 0.92}});
                                                        symbolPolyline(s, {{0.18, 0.62}, {0.54, 0.62}});
                                                        symbolPolyline(s, {{0.7, 0.92}, {0.9, 0.42}, {1.1, 0.92}});
                                                    }};
        table[QStringLiteral("drop")] = {0.8, [](QPainterPath& s, QPainterPath&) {
                                             s.moveTo(0.4, 0.04);
                                             s.cubicTo(0.6, 0.34, 0.74, 0.5, 0.74, 0.66);
                                             s.cubicTo(0.74, 0.86, 0.58, 0.96, 0.4, 0.96);
                                             s.cubicTo(0.22, 0.96, 0.06, 0.86, 0.06, 0.66);
                                             s.cubicTo(0.06, 0.5, 0.2, 0.34, 0.4, 0.04);
                                         }};
        table[QStringLiteral("light.max")] = {
            1.0, [](QPainterPath& s, QPainterPath& f) {
                f.addEllipse(QRectF(0.3, 0.3, 0.4, 0.4));
                for (int ray = 0; ray < 8; ++ray) {
                    const double angle = ray * 3.14159265358979 / 4;
                    const QPointF direction(std::cos(angle), std::sin(angle));
                    symbolPolyline(s, {QPointF(0.5, 0.5) + direction * 0.32, QPointF(0.5, 0.5) + direction * 0.46});
                }
            }};
        table[QStringLiteral("line.3.horizontal.decrease")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                                   symbolPolyline(s, {{0.06, 0.24}, {0.94, 0.24}});
                                                                   symbolPolyline(s, {{0.22, 0.5}, {0.78, 0.5}});
                                                                   symbolPolyline(s, {{0.38, 0.76}, {0.62, 0.76}});
                                                               }};
        table[QStringLiteral("line.3.horizontal.decrease.circle.fill")] = {
            1.0, [](QPainterPath&, QPainterPath& f) {
                QPainterPath lines;
                lines.addRect(QRectF(0.24, 0.3, 0.52, 0.08));
                lines.addRect(QRectF(0.32, 0.46, 0.36, 0.08));
                lines.addRect(QRectF(0.42, 0.62, 0.16, 0.08));
                QPainterPath disc;
                disc.addEllipse(QRectF(0.02, 0.02, 0.96, 0.96));
                f.addPath(disc.subtracted(lines));
            }};
        // Round glyphs with a mark cut out of them.
        const auto disc = [] {
            QPainterPath disc;
            disc.addEllipse(QRectF(0.02, 0.02, 0.96, 0.96));
            return disc;
        };
        const auto cutOut = [](const QPainterPath& shape, const QPainterPath& mark, double width) {
            QPainterPathStroker stroker;
            stroker.setWidth(width);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            return shape.subtracted(stroker.createStroke(mark));
        };
        table[QStringLiteral("checkmark.circle.fill")] = {
            1.0, [disc, cutOut](QPainterPath&, QPainterPath& f) {
                QPainterPath mark;
                symbolPolyline(mark, {{0.28, 0.52}, {0.44, 0.68}, {0.72, 0.34}});
                f.addPath(cutOut(disc(), mark, 0.1));
            }};
        table[QStringLiteral("xmark.circle.fill")] = {1.0, [disc, cutOut](QPainterPath&, QPainterPath& f) {
                                                          QPainterPath mark;
                                                          symbolPolyline(mark, {{0.34, 0.34}, {0.66, 0.66}});
                                                          symbolPolyline(mark, {{0.66, 0.34}, {0.34, 0.66}});
                                                          f.addPath(cutOut(disc(), mark, 0.1));
                                                      }};
        table[QStringLiteral("arrow.up.circle.fill")] = {
            1.0, [disc, cutOut](QPainterPath&, QPainterPath& f) {
                QPainterPath mark;
                symbolPolyline(mark, {{0.5, 0.74}, {0.5, 0.28}});
                symbolPolyline(mark, {{0.3, 0.46}, {0.5, 0.26}, {0.7, 0.46}});
                f.addPath(cutOut(disc(), mark, 0.1));
            }};
        table[QStringLiteral("exclamationmark.triangle.fill")] = {
            1.1, [](QPainterPath&, QPainterPath& f) {
                QPainterPath triangle;
                symbolPolyline(triangle, {{0.55, 0.04}, {1.06, 0.94}, {0.04, 0.94}});
                triangle.closeSubpath();
                QPainterPath mark;
                mark.addRoundedRect(QRectF(0.5, 0.32, 0.1, 0.34), 0.05, 0.05);
                mark.addEllipse(QRectF(0.49, 0.72, 0.12, 0.12));
                f.addPath(triangle.subtracted(mark));
            }};
        table[QStringLiteral("arrow.uturn.backward")] = {1.0, [](QPainterPath& s, QPainterPath&) {
                                                             s.moveTo(0.86, 0.9);
                                                             s.lineTo(0.86, 0.62);
                                                             s.quadTo(0.86, 0.34, 0.58, 0.34);
                                                             s.lineTo(0.14, 0.34);
                                                             symbolArrowHead(s, {0.14, 0.34}, {-1, 0});
                                                         }};
        table[QStringLiteral("cpu")] = {1.0, [](QPainterPath& s, QPainterPath& f) {
                                            s.addRoundedRect(QRectF(0.2, 0.2, 0.6, 0.6), 0.08, 0.08);
                                            f.addRect(QRectF(0.38, 0.38, 0.24, 0.24));
                                            for (const double at : {0.36, 0.5, 0.64}) {
                                                symbolPolyline(s, {{at, 0.04}, {at, 0.2}});
                                                symbolPolyline(s, {{at, 0.8}, {at, 0.96}});
                                                symbolPolyline(s, {{0.04, at}, {0.2, at}});
                                                symbolPolyline(s, {{0.8, at}, {0.96, at}});
                                            }
                                        }};
        return table;
    }();
    return glyphs;
}

double symbolStrokeFactor(QFont::Weight weight)
{
    if (weight >= QFont::Bold) {
        return 0.14;
    }
    if (weight >= QFont::DemiBold) {
        return 0.12;
    }
    if (weight >= QFont::Medium) {
        return 0.105;
    }
    return 0.09;
}

} // namespace

QSizeF Symbols::size(const QString& name, double pixels)
{
    const auto found = symbolGlyphs().find(name);
    const double aspect = found == symbolGlyphs().end() ? 1.0 : found->second.aspect;
    // A symbol's body is about as tall as the capitals of the font it stands in.
    const double height = pixels * 0.82;
    return {height * aspect, height};
}

bool Symbols::isKnown(const QString& name)
{
    return symbolGlyphs().count(name) > 0;
}

QStringList Symbols::names()
{
    QStringList names;
    for (const auto& [name, glyph] : symbolGlyphs()) {
        names.append(name);
    }
    return names;
}

void Symbols::draw(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
                   const QColor& color)
{
    const QSizeF glyphSize = size(name, pixels);
    const double scale = glyphSize.height();
    QPainterPath stroked;
    QPainterPath filled;
    const auto found = symbolGlyphs().find(name);
    if (found != symbolGlyphs().end()) {
        found->second.build(stroked, filled);
    } else {
        stroked.addEllipse(QRectF(0.2, 0.2, 0.6, 0.6));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - glyphSize.width() / 2, box.center().y() - glyphSize.height() / 2);
    painter.scale(scale, scale);
    // Below one pixel a stroke fades to a smudge; tiny glyphs keep a one-pixel line.
    QPen pen(color, std::max(symbolStrokeFactor(weight), 1.0 / scale));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroked);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(filled);
    painter.restore();
}

void Symbols::drawWithRim(QPainter& painter, const QString& name, const QRectF& box, double pixels,
                          QFont::Weight weight, const QColor& color, const QColor& rim)
{
    for (const QPointF& offset : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1), QPointF(1, 1),
                                  QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1)}) {
        draw(painter, name, box.translated(offset), pixels, weight, rim);
    }
    draw(painter, name, box, pixels, weight, color);
}

QIcon Symbols::icon(const QString& name, double pixels, QFont::Weight weight, const QColor& color)
{
    const int side = int(std::ceil(pixels));
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter, name, QRectF(0, 0, side, side), pixels, weight, color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace vorlen
