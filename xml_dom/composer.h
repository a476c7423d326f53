#pragma once

#include <cstddef>
#include <string>

namespace xml_dom
{

class NodeImp;

// Collects text in page-sized chunks that never move and joins them once at
// the end into a string reserved at its final size. A chunk that cannot be
// allocated stops the composing: the operation reports false and the text
// composed so far stays.
class TextComposer
{
public:
    TextComposer();
    ~TextComposer();
    TextComposer(const TextComposer&) = delete;
    TextComposer& operator=(const TextComposer&) = delete;

    // Drops all chunks and allocates the first one.
    bool Begin();
    bool PutString(const char* text);
    bool PutBytes(const char* bytes, size_t count);
    bool PutChar(char c);
    // Joins the chunks into `result` and frees them.
    void GetText(std::string& result);

    size_t ChunkCount() const { return m_chunks; }

private:
    struct Chunk
    {
        Chunk* next;
    };

    bool NewChunk();
    char* Payload(Chunk* chunk) const { return reinterpret_cast<char*>(chunk) + sizeof(Chunk); }
    void FreeChunks();

    Chunk* m_first;
    Chunk* m_current;
    unsigned m_used;
    unsigned m_chunks;
    unsigned m_chunkSize;
    unsigned m_payload;
};

// The document node as XML text: the header line, then each child of the
// document, tab-indented, with CRLF line ends.
void ComposeDocumentXml(const NodeImp& document, std::string& result);

} // namespace xml_dom
