# Build steps that compile files of the source tree into the program.
