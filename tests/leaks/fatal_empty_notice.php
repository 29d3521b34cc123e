<?php
// needs: pnotice_lib
// expect: Fatal error: Can't use null value of argument 1
pnotice_lib("");
echo "not reached\n";
