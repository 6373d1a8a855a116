// The matrix commands of the worksheet-command group: 3025 inverts a square range into an
// output range, 3026 multiplies two ranges into an output range. Each question offers the
// last answer, remembered in the worksheet state block (MatrixInvertSource, MatrixInvertOutput,
// MatrixFactor1, MatrixFactor2, MatrixProduct of files/settings_layout.h).
//
// Messages: 303 first factor, 304 second factor, 305 output cell, 306 range to invert, 307 not
// square, 308 singular, 310 the factors do not fit, 311 a cell holds no number.
//
// Global state: none.
#pragma once

namespace quire {

int matrix_command(int number);  // 3025, 3026: 2 when the first question is cancelled, else 0
void register_matrix_commands();

}  // namespace quire
