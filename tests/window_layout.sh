# Where the 800 x 410 main window puts what the process tests and the scripts click, in window
# coordinates: the folder field, the "Watch thread" box, the first entry of the board list and the
# Run button at the bottom of the 200-pixel control panel. Sourced by the scripts; read by tests/CMakeLists.txt for the tests.
FOLDER_FIELD_X=80
FOLDER_FIELD_Y=41
WATCH_BOX_X=20
WATCH_BOX_Y=94
FIRST_BOARD_X=60
FIRST_BOARD_Y=241
RUN_BUTTON_X=100
RUN_BUTTON_Y=362
