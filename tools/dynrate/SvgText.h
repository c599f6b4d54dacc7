#pragma once
#include <string>

// An SVG document built line by line. Numbers are written with as few digits as they need;
// `attributes` are further attributes as they appear in the element ("fill=\"red\"").
class CSvgText {
public:
    CSvgText(double width, double height);

    void Line(double x1, double y1, double x2, double y2, const std::string& attributes);
    void Rect(double x, double y, double width, double height, const std::string& attributes);
    // `text` is escaped.
    void Text(double x, double y, const std::string& attributes, const std::string& text);
    // An element written as it is.
    void Raw(const std::string& element);

    // The document, closed.
    std::string Finish();

    static std::string Number(double value);
    static std::string Escaped(const std::string& text);

private:
    std::string m_text;
};
