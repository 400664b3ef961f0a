# CMake generated Testfile for 
# Source directory: /work/main/report
# Build directory: /work/main/build/report
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
