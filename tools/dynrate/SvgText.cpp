/*
 * Builds an SVG document as one growing string: construction opens the root element, the drawing
 * calls format their numbers and append one element each through Raw, and Finish closes the root,
 * so it has to be called once and last.
 */
#include "dynrate/SvgText.h"

#include <cstdio>

CSvgText::CSvgText(double width, double height) {
    // Text elements without a font size of their own inherit the 13 set here.
    Raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "\" height=\"" +
        Number(height) + "\" font-family=\"sans-serif\" font-size=\"13\">");
}

void CSvgText::Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    Raw("<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
        "\" y2=\"" + Number(y2) + "\" " + attributes + "/>");
}

void CSvgText::Rect(double x, double y, double width, double height,
                    const std::string& attributes) {
    Raw("<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) +
        "\" height=\"" + Number(height) + "\" " + attributes + "/>");
}

void CSvgText::Text(double x, double y, const std::string& attributes, const std::string& text) {
    std::string element = "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"";
    if (!attributes.empty()) {
        element += " " + attributes;
    }
    Raw(element + ">" + Escaped(text) + "</text>");
}

void CSvgText::Raw(const std::string& element) {
    m_text += element + "\n";
}

std::string CSvgText::Finish() {
    Raw("</svg>");
    return m_text;
}

std::string CSvgText::Number(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 415.0 becomes 415 and two thirds
    // 0.666667. Its longest result fits well within 32 bytes.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string CSvgText::Escaped(const std::string& text) {
    std::string escaped;
    // Reads only the source text, so the ampersand of an inserted entity is not escaped again.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
