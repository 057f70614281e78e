#ifndef QUOR_PARSER_LIBRARYLOCAL_H
#define QUOR_PARSER_LIBRARYLOCAL_H

/// Marks a function of the parser that only this library calls. Hidden from
/// other modules, it cannot be replaced at load time, so calls to it are
/// direct rather than through the procedure linkage table, and a call in
/// the file that defines it may be inlined.
#define QUOR_LIBRARY_LOCAL [[gnu::visibility("hidden")]]

#endif
